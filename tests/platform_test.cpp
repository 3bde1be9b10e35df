/*
 * Runs the platform layer against the real system: a shell is spawned as a child with one channel
 * handle and tight limits, and reports over that channel what it was given. Further tests cover a
 * program that cannot be started and a memory block shared between its owner and a read-only view.
 * The shell test depends on order: the parent must close its own copy of the child's end before
 * read_until_closed, which otherwise sees no close and waits out its time.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "platform/channel.h"
#include "platform/child_process.h"
#include "platform/shared_memory.h"

namespace quorvel {
namespace {

using namespace std::chrono_literals;

// Everything a channel receives until its peer closes it (or 10 s pass).
std::string read_until_closed(Channel& channel) {
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
        wait_readable({&channel}, deadline);
        // Anything but Ok ends the loop, and running out of time returns what has arrived, so
        // callers check the content.
        if (channel.receive_available(text, 1 << 16) != IoResult::Ok) break;
    }
    return text;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(ChildProcess, GetsItsHandlesAndLimitsAndNothingElse) {
    auto pair = Channel::create_pair();
    ASSERT_TRUE(pair);
    // A descriptor opened without close-on-exec, as a library might: it must not reach the child.
    const int stray = ::fcntl(::open("/dev/null", O_RDONLY), F_DUPFD, 100);
    // F_DUPFD picks the lowest free number from 100 up, far from the 0 to 3 the child should have.
    ASSERT_GE(stray, 100);

    ChildCommand command;
    command.program = "/bin/sh";
    // The shell finds the passed handle at descriptor 3. The three limits are written first, so
    // the listing starts at lines[3].
    command.arguments = {"-c", "ulimit -v >&3; ulimit -n >&3; ulimit -c >&3; ls /proc/self/fd >&3"};
    command.handles = {pair->second.handle()};
    // 2^30 bytes are 1048576 KiB, the unit in which ulimit -v prints.
    command.limits.address_space_bytes = std::uint64_t{1} << 30;
    command.limits.open_files = 64;
    command.limits.core_dumps = false;
    std::string error;
    auto child = ChildProcess::spawn(command, error);
    ASSERT_TRUE(child) << error;
    pair->second.close();

    const std::vector<std::string> lines = lines_of(read_until_closed(pair->first));
    ::close(stray);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "1048576");  // KiB
    EXPECT_EQ(lines[1], "64");
    EXPECT_EQ(lines[2], "0");
    const std::vector<std::string> descriptors(lines.begin() + 3, lines.end());
    for (const char* fd : {"0", "1", "2", "3"})
        EXPECT_NE(std::find(descriptors.begin(), descriptors.end(), fd), descriptors.end()) << fd;
    EXPECT_EQ(std::find(descriptors.begin(), descriptors.end(), std::to_string(stray)),
              descriptors.end());
    EXPECT_LE(descriptors.size(), 5u);  // 0-3 and the one ls reads the folder with
    EXPECT_EQ(child->stop(), "exit status 0");
    EXPECT_FALSE(child->running());
}

TEST(ChildProcess, AProgramThatCannotStartIsReportedAtOnce) {
    ChildCommand command;
    command.program = "/nonexistent/quorvel-worker";
    std::string error;
    EXPECT_FALSE(ChildProcess::spawn(command, error));
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;
}

TEST(SharedMemory, AGrowingBlockKeepsItsContentAndAViewSeesIt) {
    auto owner = SharedMemory::create();
    ASSERT_TRUE(owner);
    ASSERT_TRUE(owner->reserve(4096));
    owner->data()[10] = std::byte{42};
    ASSERT_TRUE(owner->reserve(1 << 20));
    // data() is asked for again after the reserve, since growing may move the mapping.
    EXPECT_EQ(owner->data()[10], std::byte{42});
    owner->data()[(1 << 20) - 1] = std::byte{7};

    // dup gives the view a descriptor of its own to close, apart from the owner's.
    SharedMemory view =
        SharedMemory::adopt_read_only(UniqueHandle(::dup(static_cast<int>(owner->handle()))));
    ASSERT_TRUE(view.reserve(1 << 20));
    EXPECT_EQ(view.data()[10], std::byte{42});
    EXPECT_EQ(view.data()[(1 << 20) - 1], std::byte{7});
    // A view may not map beyond the block: touching that would be a bus error.
    EXPECT_FALSE(view.reserve(2 << 20));
}

}  // namespace
}  // namespace quorvel
