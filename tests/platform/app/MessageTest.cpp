/*
 * Checks BMessage as a store of named, typed fields and as an object that is copied, delivered and
 * freed. Each test builds its own messages, so no state passes between tests and they can run in
 * any order. The first four fill a message through the Add calls and read it back through Find and
 * GetInfo, comparing status codes as well as values. The drop test uses platform::MarkDropped to
 * give a message delivery state without a real drag. The last ones delete and create messages in
 * quick succession, under AddressSanitizer where it is built in, and across fork().
 */
#include <Message.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "app/MessagePrivate.h"

TEST(Message, AccessorsReportTheDocumentedStatusCodes)
{
    BMessage message('test');
    ASSERT_EQ(message.AddBool("flag", true), B_OK);
    // Makes a fixed-size field whose items are 4 bytes each. The 3-byte add and the 1-byte replace
    // in the table are refused because of this.
    ASSERT_EQ(message.AddData("colour", B_RGB_COLOR_TYPE, "\1\2\3\4", 4, true), B_OK);
    int32 number = 77;
    bool flag = false;
    const void* data;
    struct Case {
        const char* what;
        status_t actual;
        status_t expected;
    };
    // The calls run here, in the order written, while the array is filled; the loop below only
    // compares. Apart from the raw find, every call is expected to fail, so "flag" keeps its
    // single item and index 1 stays the first one past the end.
    const Case cases[] = {
        {"missing name", message.FindInt32("nothing", &number), B_NAME_NOT_FOUND},
        {"wrong type", message.FindInt32("flag", &number), B_BAD_TYPE},
        {"index past the items", message.FindBool("flag", 1, &flag), B_BAD_INDEX},
        {"negative index", message.FindBool("flag", -1, &flag), B_BAD_INDEX},
        {"add of another type", message.AddInt32("flag", 1), B_BAD_TYPE},
        {"add of another size", message.AddData("colour", B_RGB_COLOR_TYPE, "\1\2\3", 3),
         B_BAD_VALUE},
        {"nullptr name", message.AddInt32(nullptr, 1), B_BAD_VALUE},
        {"nullptr output", message.FindBool("flag", static_cast<bool*>(nullptr)), B_BAD_VALUE},
        {"nullptr string", message.AddString("text", static_cast<const char*>(nullptr)),
         B_BAD_VALUE},
        {"name too long", message.AddInt32(std::string(256, 'n').c_str(), 1), B_BAD_VALUE},
        {"any type", message.AddData("any", B_ANY_TYPE, "x", 1), B_BAD_VALUE},
        {"raw find of any type", message.FindData("colour", B_ANY_TYPE, &data, nullptr), B_OK},
        {"replace of another size", message.ReplaceData("colour", B_RGB_COLOR_TYPE, "\1", 1),
         B_BAD_VALUE},
        {"replace missing", message.ReplaceInt32("nothing", 1), B_NAME_NOT_FOUND},
        {"remove past the items", message.RemoveData("flag", 3), B_BAD_INDEX},
        {"remove missing", message.RemoveName("nothing"), B_NAME_NOT_FOUND},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.actual, c.expected) << c.what;
    // A failed find leaves its output as it was.
    EXPECT_EQ(number, 77);
    // The stored item is true, so a find that failed on the index but still copied something would
    // show here.
    EXPECT_FALSE(flag);
}

TEST(Message, KeepsFieldsAndItemsInInsertionOrder)
{
    BMessage message;
    message.AddInt32("zeta", 1);
    message.AddString("alpha", "first");
    message.AddInt32("zeta", 2);
    message.AddString("alpha", "second");
    message.AddFloat("mid", 0.5f);

    // Five adds make three fields: the second "zeta" and the second "alpha" join the existing
    // field, which keeps the place of its first add.
    const char* expectedNames[] = {"zeta", "alpha", "mid"};
    for (int32 i = 0; i < 3; i++) {
        const char* name = nullptr;
        type_code type = 0;
        ASSERT_EQ(message.GetInfo(B_ANY_TYPE, i, &name, &type), B_OK);
        EXPECT_STREQ(name, expectedNames[i]);
    }
    // Index 3 is one past the three fields, hence a bad index. A type that no field has is a bad
    // type instead, even at index 0. The casts pick the overload, and null outputs are allowed.
    EXPECT_EQ(message.GetInfo(B_ANY_TYPE, 3, static_cast<const char**>(nullptr), nullptr),
              B_BAD_INDEX);
    EXPECT_EQ(message.GetInfo(B_RECT_TYPE, 0, static_cast<const char**>(nullptr), nullptr),
              B_BAD_TYPE);
    EXPECT_EQ(message.CountNames(B_ANY_TYPE), 3);
    EXPECT_EQ(message.CountNames(B_INT32_TYPE), 1);

    int32 value = 0;
    EXPECT_EQ(message.FindInt32("zeta", 1, &value), B_OK);
    EXPECT_EQ(value, 2);
    type_code type = 0;
    int32 count = 0;
    bool fixedSize = false;
    ASSERT_EQ(message.GetInfo("alpha", &type, &count, &fixedSize), B_OK);
    EXPECT_EQ(type, static_cast<type_code>(B_STRING_TYPE));
    EXPECT_EQ(count, 2);
    EXPECT_FALSE(fixedSize);
    ASSERT_EQ(message.GetInfo("zeta", &type, &fixedSize), B_OK);
    EXPECT_TRUE(fixedSize);

    // Removing the first item moves the second up; removing the last removes the field.
    EXPECT_EQ(message.RemoveData("zeta", 0), B_OK);
    EXPECT_EQ(message.FindInt32("zeta", &value), B_OK);
    EXPECT_EQ(value, 2);
    // Without an index the first item goes. It is the only one left, so the field goes with it.
    EXPECT_EQ(message.RemoveData("zeta"), B_OK);
    EXPECT_FALSE(message.HasInt32("zeta"));
    // Seven characters replace six: a string field is not fixed in size, so the new item may
    // differ in length.
    EXPECT_EQ(message.ReplaceString("alpha", 1, "changed"), B_OK);
    BString text;
    EXPECT_EQ(message.FindString("alpha", 1, &text), B_OK);
    EXPECT_EQ(text, "changed");
    EXPECT_EQ(message.MakeEmpty(), B_OK);
    EXPECT_TRUE(message.IsEmpty());
}

TEST(Message, FoundStringsStayValidWhileOtherFieldsAreAdded)
{
    BMessage message;
    message.AddString("server", "pool.example.org");
    const char* server = nullptr;
    ASSERT_EQ(message.FindString("server", &server), B_OK);
    // Enough fields to make the message grow many times while the caller still holds a pointer
    // into it. Growth must not move the string's bytes.
    for (int32 i = 0; i < 200; i++)
        message.AddInt32(("field" + std::to_string(i)).c_str(), i);
    EXPECT_STREQ(server, "pool.example.org");

    // Raw string data without a terminator still reads back as a terminated string.
    message.AddData("raw", B_STRING_TYPE, "abc", 3, false);
    const char* raw = nullptr;
    ASSERT_EQ(message.FindString("raw", &raw), B_OK);
    EXPECT_STREQ(raw, "abc");
}

TEST(Message, NestsMessagesAndCopiesDeeply)
{
    BMessage inner('innr');
    inner.AddString("name", "inside");
    BMessage outer('outr');
    ASSERT_EQ(outer.AddMessage("child", &inner), B_OK);
    inner.AddInt32("later", 1); // the outer message holds its own copy

    BMessage copy(outer);
    // Emptied before the copy is read, so a copy that shared the child's storage would lose it
    // here.
    outer.MakeEmpty();
    BMessage found;
    ASSERT_EQ(copy.FindMessage("child", &found), B_OK);
    EXPECT_EQ(found.what, static_cast<uint32>('innr'));
    const char* name = nullptr;
    EXPECT_EQ(found.FindString("name", &name), B_OK);
    EXPECT_STREQ(name, "inside");
    EXPECT_FALSE(found.HasInt32("later"));
    // Raw data of message type must be a message.
    EXPECT_EQ(copy.AddData("child", B_MESSAGE_TYPE, "garbage", 7, false), B_BAD_VALUE);
}

TEST(Message, OnlyDropDeliveriesAreDropped)
{
    BMessage message('drop');
    EXPECT_FALSE(message.WasDropped());
    // Starts away from zero to show that DropPoint writes the offset even for a message that was
    // not dropped.
    BPoint offset(9, 9);
    EXPECT_EQ(message.DropPoint(&offset), BPoint(0, 0));
    EXPECT_EQ(offset, BPoint(0, 0));

    platform::MarkDropped(message, BPoint(120, 7), BPoint(3, 4));
    BMessage copy(message);
    EXPECT_TRUE(copy.WasDropped());
    EXPECT_EQ(copy.DropPoint(&offset), BPoint(120, 7));
    EXPECT_EQ(offset, BPoint(3, 4));
    // Being dropped does not mean that a sender waits, so a reply has nowhere to go and is
    // refused.
    EXPECT_FALSE(copy.IsSourceWaiting());
    EXPECT_EQ(copy.SendReply('nope'), B_BAD_REPLY);
}

// A message made after others were freed starts out as a new one: no fields, no delivery state
// of the ones before.
TEST(Message, ANewMessageAfterFreedOnesStartsAfresh)
{
    // Repeated because nothing obliges the second message to land in the memory of the first; each
    // round is another chance. The first carries a field and a drop mark, so leftovers of either
    // kind would show.
    for (int round = 0; round < 8; round++) {
        auto* first = new BMessage('frst');
        first->AddInt32("count", 7);
        platform::MarkDropped(*first, BPoint(3, 4), BPoint(1, 1));
        delete first;
        auto* second = new BMessage('scnd');
        EXPECT_EQ(second->what, 'scnd');
        EXPECT_EQ(second->CountNames(B_ANY_TYPE), 0);
        EXPECT_FALSE(second->WasDropped());
        EXPECT_FALSE(second->IsSourceWaiting());
        BMessage copy(*second);
        EXPECT_EQ(copy.what, 'scnd');
        EXPECT_FALSE(copy.WasDropped());
        delete second;
    }
}

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer sees every freed message: a read of a field through a message that was
// deleted, even once another message was made in its place, is reported.
void ReadAFreedMessagesField()
{
    auto* freed = new BMessage('gone');
    freed->AddInt32("count", 7);
    delete freed;
    // Made between the delete and the read: if it took over the freed block, the stale read would
    // find a live message and go unreported.
    auto* after = new BMessage('next');
    after->AddInt32("count", 8);
    int32 count = 0;
    // A read through a dangling pointer on purpose: the fault the sanitizer must report.
    BMessage* volatile dangling = freed;
    (void)dangling->FindInt32("count", &count);
    delete after;
    // Reached only when the read went unreported. The exit status of 0 and this text then both
    // fail the death test.
    fprintf(stderr, "read %d without a report\n", static_cast<int>(count));
    exit(0);
}

TEST(Message, AReadThroughAFreedMessageIsReported)
{
    // Runs the death test's child by starting the test program afresh, which does not depend on
    // what other threads held at a fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(ReadAFreedMessagesField(), "AddressSanitizer: heap-use-after-free");
}
#endif

// A child forked while another thread makes and frees messages makes and frees messages of its
// own: it finds no lock held for ever by a thread it does not have.
TEST(Message, AForkedChildMakesMessagesWhileAnotherThreadDid)
{
    std::atomic<bool> stop{false};
    std::atomic<int> made{0};
    std::thread churn([&] {
        while (!stop) {
            delete new BMessage('chrn');
            made++;
        }
    });
    // Forking begins only once the thread is well under way, so that forks can fall in the middle
    // of a new or a delete.
    while (made < 1000)
        std::this_thread::yield();
    int hung = 0;
    // Ends at the first hang, so a failing run waits for one alarm of ten seconds and not for
    // fifty.
    for (int i = 0; i < 50 && hung == 0; i++) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            alarm(10); // a child that hangs ends, and says so by its signal
            auto* message = new BMessage('chld');
            const bool kept = message->AddInt32("round", i) == B_OK;
            delete message;
            // Leaves without exit handlers or flushing stdio, which belong to the parent's test
            // run. The status tells the parent whether the add worked.
            _exit(kept ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM)
            hung++;
        else
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    stop = true;
    churn.join();
    EXPECT_EQ(hung, 0) << "children that never got a message block";
}
