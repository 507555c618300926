/*
 * Points standard output at an unlinked temporary file and keeps the old descriptor in saved,
 * which also marks a running capture, until Finish or the destructor puts it back.
 */
#include "StdoutCapture.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <unistd.h>

StdoutCapture::StdoutCapture() : saved(-1), file(-1)
{
    std::cout.flush();
    fflush(stdout);
    char pattern[] = "/tmp/lumitick-stdout-XXXXXX";
    file = mkstemp(pattern);
    if (file < 0)
        return;
    unlink(pattern);
    saved = dup(STDOUT_FILENO);
    dup2(file, STDOUT_FILENO);
}

StdoutCapture::~StdoutCapture()
{
    Finish();
}

std::string StdoutCapture::Written() const
{
    std::string text;
    char buffer[4096];
    ssize_t length;
    off_t offset = 0;
    // Standard output shares this descriptor's file offset, so pread is used: moving the offset
    // would misplace later output.
    while (file >= 0 && (length = pread(file, buffer, sizeof(buffer), offset)) > 0) {
        text.append(buffer, static_cast<size_t>(length));
        offset += length;
    }
    return text;
}

std::string StdoutCapture::Finish()
{
    if (saved < 0)
        return "";
    std::cout.flush();
    fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    saved = -1;

    const std::string text = Written();
    close(file);
    file = -1;
    return text;
}
