// The programs installed as a person installs them: `./dev install` into a fresh prefix (the
// application and autostart entries, the icon, the manual pages), run from there with the
// repository out of reach, and `./dev uninstall` leaving the prefix as it was; `./dev package`
// makes a Debian package that lintian finds no error in and whose programs run from where
// dpkg unpacks them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "Prerequisite.h"
#include "Session.h"
#include "presenters/OutsideProgram.h"

namespace {

namespace fs = std::filesystem;

std::string Contents(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// Every path below a folder, relative to it.
std::set<std::string> Tree(const std::string& folder)
{
    std::set<std::string> paths;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(folder, error);
         it != fs::recursive_directory_iterator(); it.increment(error))
        paths.insert(fs::relative(it->path(), folder).string());
    return paths;
}

class InstalledSession : public Session {
protected:
    void SetUp() override
    {
        Session::SetUp();
        prefix = dir + "/prefix";
        home = dir + "/home";
        config = dir + "/config";
        fs::create_directories(prefix + "/share/applications");
        fs::create_directories(home);
        std::ofstream(prefix + "/share/applications/someone-elses.desktop") << "[Desktop Entry]\n";
    }

    // ./dev with the build's programs as they are, a home and configuration of the test's own.
    // One at a time: every install and package writes the build tree's own entries
    // (packaging/entries), and two at once have one find the other's file gone.
    RunResult Dev(const std::vector<std::string>& args, double seconds = 120)
    {
        std::vector<std::string> argv = {"flock", BUILD_TREE "/.installed-session.lock",
                                         SOURCE_DIR "/dev"};
        argv.insert(argv.end(), args.begin(), args.end());
        ChildOptions options;
        options.environment = {"LUMITICK_BUILD=" BUILD_TREE, "HOME=" + home,
                               "XDG_CONFIG_HOME=" + config, "LUMITICK_BOOT=" + boot,
                               "LUMITICK_PACKAGE_DIR=" + dir};
        options.errorFile = dir + "/dev.err";
        return ProcessTest::Run(argv, options, seconds);
    }

    RunResult Shell(const std::string& script, double seconds = 120)
    {
        ChildOptions options;
        options.environment = {"HOME=" + home, "LUMITICK_BOOT=" + boot};
        options.errorFile = dir + "/shell.err";
        return ProcessTest::Run({"/bin/sh", "-c", script}, options, seconds);
    }

    std::string prefix, home, config;
};

TEST_F(InstalledSession, InstallsEntriesIconAndPagesRunsAloneAndUninstallsExactly)
{
    for (const char* program : {"desktop-file-validate", "man", "unshare"}) {
        REQUIRE_PREREQUISITE(e2e::HaveProgram(program),
                             program << " is not installed (./dev test installs it)");
    }
    const std::set<std::string> before = Tree(prefix);
    const RunResult install = Dev({"install", prefix});
    ASSERT_EQ(install.status, 0) << install.out << e2e::ReadFile(dir + "/dev.err");

    const std::string entry = prefix + "/share/applications/lumitick.desktop";
    const std::string autostart = config + "/autostart/lumitick.desktop";
    for (const std::string& file :
         {prefix + "/bin/lumitick-desktop", prefix + "/bin/lumictl", prefix + "/bin/lumitick",
          entry, autostart, prefix + "/share/icons/hicolor/32x32/apps/lumitick.png",
          prefix + "/share/icons/hicolor/16x16/apps/lumitick.png"})
        EXPECT_TRUE(fs::exists(file)) << file;
    // The entries start the installed programs, the autostart one for the session.
    EXPECT_NE(Contents(entry).find("Exec=" + prefix + "/bin/lumitick-desktop --start " + prefix +
                                   "/bin/lumitick\n"),
              std::string::npos)
        << Contents(entry);
    EXPECT_NE(Contents(autostart).find("Exec=" + prefix + "/bin/lumitick-desktop --session\n"),
              std::string::npos)
        << Contents(autostart);
    for (const std::string& file : {entry, autostart}) {
        const RunResult valid = Shell("desktop-file-validate '" + file + "' 2>&1");
        EXPECT_EQ(valid.status, 0) << valid.out;
        EXPECT_EQ(valid.out, "") << file;
    }
    // A manual page for each program, from the same table as its --help.
    for (const std::string program : {"lumitick-desktop", "lumictl", "lumitick"}) {
        const RunResult page =
            Shell("MANWIDTH=200 man -l '" + prefix + "/share/man/man1/" + program + ".1' 2>&1");
        EXPECT_EQ(page.status, 0) << page.out;
        EXPECT_NE(page.out.find(program), std::string::npos) << page.out;
        EXPECT_NE(page.out.find("--help"), std::string::npos) << page.out;
    }
    EXPECT_NE(Shell("MANWIDTH=200 man -l '" + prefix + "/share/man/man1/lumitick-desktop.1'")
                  .out.find("--tray-at PLACE"),
              std::string::npos);

    // With the repository out of reach (an empty folder over it), the installed desktop comes
    // up, the installed lumitick puts the clock in and the installed lumictl sees it.
    fs::create_directories(dir + "/empty");
    const std::string bin = prefix + "/bin/";
    const std::string script = dir + "/alone.sh";
    std::ofstream(script) << "mount --bind '" << dir << "/empty' '" SOURCE_DIR "' || exit 1\n"
                          << "test ! -e '" SOURCE_DIR "/dev' || exit 1\n"
                          << "'" << bin << "lumitick-desktop' --boot '" << boot
                          << "' --presenter headless --start '" << bin << "lumitick' >'" << dir
                          << "/alone.out' &\n"
                          << "for i in $(seq 600); do\n"
                          << "    grep -q 'lumitick-desktop: ready' '" << dir
                          << "/alone.out' && break\n"
                          << "    sleep 0.1\n"
                          << "done\n"
                          << "'" << bin << "lumictl' --boot '" << boot << "' count-items\n"
                          << "'" << bin << "lumictl' --boot '" << boot << "' quit\n"
                          << "wait\n";
    const RunResult alone = Shell("exec unshare -rm /bin/sh '" + script + "'");
    EXPECT_EQ(alone.status, 0) << alone.out << e2e::ReadFile(dir + "/shell.err");
    EXPECT_EQ(alone.out, "1\n") << e2e::ReadFile(dir + "/shell.err");

    const RunResult uninstall = Dev({"uninstall", prefix});
    EXPECT_EQ(uninstall.status, 0) << uninstall.out << e2e::ReadFile(dir + "/dev.err");
    EXPECT_EQ(Tree(prefix), before) << "only what was there before stays";
    EXPECT_FALSE(fs::exists(config)) << "the autostart folder it made is gone too";
    EXPECT_TRUE(fs::exists(boot + "/system/add-ons/Lumitick.so")) << "the boot volume stays";
}

TEST_F(InstalledSession, AnInstallWithoutAutostartLeavesTheAutostartFolderAlone)
{
    const RunResult install = Dev({"install", "--no-autostart", prefix});
    ASSERT_EQ(install.status, 0) << install.out << e2e::ReadFile(dir + "/dev.err");
    EXPECT_TRUE(fs::exists(prefix + "/share/applications/lumitick.desktop"));
    EXPECT_FALSE(fs::exists(config));
    EXPECT_EQ(Dev({"uninstall", prefix}).status, 0);
    EXPECT_FALSE(fs::exists(prefix + "/bin"));
}

TEST_F(InstalledSession, ThePackageIsLintianCleanAndItsProgramsRunWhereItIsUnpacked)
{
    for (const char* program : {"lintian", "dpkg-deb"}) {
        REQUIRE_PREREQUISITE(e2e::HaveProgram(program),
                             program << " is not installed (./dev test installs it)");
    }
    const RunResult package = Dev({"package"});
    ASSERT_EQ(package.status, 0) << e2e::ReadFile(dir + "/dev.err");
    std::string deb = package.out.substr(0, package.out.find('\n'));
    ASSERT_TRUE(fs::exists(deb)) << package.out;
    const RunResult contents = Shell("dpkg-deb -c '" + deb + "'");
    for (const char* file :
         {"./usr/bin/lumitick-desktop", "./etc/xdg/autostart/lumitick.desktop",
          "./usr/share/applications/lumitick.desktop", "./usr/share/man/man1/lumictl.1.gz",
          "./usr/share/icons/hicolor/32x32/apps/lumitick.png",
          "./usr/share/doc/lumitick/copyright"})
        EXPECT_NE(contents.out.find(file), std::string::npos) << file << "\n" << contents.out;

    // lintian's errors are lines "E: ..." (run as root here, it says so on standard error).
    const RunResult lint = Shell("lintian --tag-display-limit 0 '" + deb + "'");
    EXPECT_EQ(lint.out.find("E: "), std::string::npos) << lint.out;

    // Unpacked into a scratch root, its programs run from there.
    const std::string root = dir + "/root";
    ASSERT_EQ(Shell("dpkg-deb -x '" + deb + "' '" + root + "'").status, 0);
    desktopCommand = {root + "/usr/bin/lumitick-desktop", "--boot", boot, "--presenter",
                      "headless"};
    ASSERT_TRUE(StartDesktop()) << desktopErrors;
    EXPECT_EQ(Run({root + "/usr/bin/lumitick"}).status, 0) << ToolErrors();
    EXPECT_EQ(Run({root + "/usr/bin/lumictl", "count-items"}).out, "1\n") << ToolErrors();
    EXPECT_EQ(StopDesktop(), 0) << desktopErrors;
}

} // namespace
