#include "platform/core/FileManager.h"
#include "platform/web/VirtualDisplay.h"
#include "platform/web/WebEngine.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace platform;

namespace {

std::string socketPath(int number) { return "/tmp/.X11-unix/X" + std::to_string(number); }
std::string lockPath(int number) { return "/tmp/.X" + std::to_string(number) + "-lock"; }

// The cookie of the authority file's one record (family, address, number,
// name, data; each field with a two-byte big-endian length).
std::string cookieIn(const std::string& authorityFile)
{
    auto bytes = FileManager::readFile(authorityFile);
    if (bytes.isError())
        return {};
    std::string_view rest = bytes.value();
    if (rest.size() < 2)
        return {};
    rest.remove_prefix(2);
    std::string field;
    for (int i = 0; i < 4; ++i) {
        if (rest.size() < 2)
            return {};
        size_t length = (size_t(uint8_t(rest[0])) << 8) | uint8_t(rest[1]);
        if (rest.size() < 2 + length)
            return {};
        field = rest.substr(2, length);
        rest.remove_prefix(2 + length);
    }
    return field;
}

// Opens a connection to the server's file socket and sends the protocol's
// connection set-up with this authorization; returns the first byte of the
// answer (0 refused, 1 accepted), or -1 when none came within 5 s.
int connectionAnswer(int number, const std::string& authorization, const std::string& cookie)
{
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::string path = socketPath(number);
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    auto padded = [](std::string text) {
        text.resize((text.size() + 3) / 4 * 4, '\0');
        return text;
    };
    std::string setup = {'l', 0, 11, 0, 0, 0, char(authorization.size()), 0, char(cookie.size()), 0, 0, 0};
    setup += padded(authorization) + padded(cookie);
    int answer = -1;
    if (::write(fd, setup.data(), setup.size()) == ssize_t(setup.size())) {
        pollfd readable {fd, POLLIN, 0};
        unsigned char first = 0;
        if (::poll(&readable, 1, 5000) == 1 && ::read(fd, &first, 1) == 1)
            answer = first;
    }
    ::close(fd);
    return answer;
}

class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const char* value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnvironment()
    {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

}  // namespace

// Two servers at once take different free displays; each admits only holders
// of its own cookie; each leaves no process, socket, lock or folder behind.
TEST(VirtualDisplayTest, ServersTakeFreeDisplaysAdmitOnlyTheirCookieAndLeaveNothing)
{
    auto first = VirtualDisplay::start();
    ASSERT_FALSE(first.isError()) << first.error().localizedDescription();
    auto second = VirtualDisplay::start();
    ASSERT_FALSE(second.isError()) << second.error().localizedDescription();
    int number = first.value()->number();
    pid_t server = first.value()->serverProcess();
    std::string folder = std::filesystem::path(first.value()->authorityFile()).parent_path();
    EXPECT_NE(number, second.value()->number());
    EXPECT_EQ(first.value()->name(), ":" + std::to_string(number));

    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(first.value()->authorityFile().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    std::string cookie = cookieIn(first.value()->authorityFile());
    ASSERT_EQ(cookie.size(), 16u);
    EXPECT_EQ(connectionAnswer(number, "MIT-MAGIC-COOKIE-1", cookie), 1);
    EXPECT_EQ(connectionAnswer(number, "", ""), 0);
    EXPECT_EQ(connectionAnswer(number, "MIT-MAGIC-COOKIE-1", cookieIn(second.value()->authorityFile())), 0);

    first.value().reset();
    EXPECT_EQ(::kill(server, 0), -1);
    EXPECT_FALSE(std::filesystem::exists(socketPath(number)));
    EXPECT_FALSE(std::filesystem::exists(lockPath(number)));
    EXPECT_FALSE(std::filesystem::exists(folder));
    EXPECT_EQ(connectionAnswer(second.value()->number(), "MIT-MAGIC-COOKIE-1", cookieIn(second.value()->authorityFile())), 1);
}

// Without the server program the failure names it and its package.
TEST(VirtualDisplayTest, AMissingServerIsNamedWithItsPackage)
{
    ScopedEnvironment path("PATH", "/nonexistent-directory");
    auto started = VirtualDisplay::start();
    ASSERT_TRUE(started.isError());
    EXPECT_EQ(started.error().code(), VirtualDisplay::ServerMissing);
    EXPECT_NE(started.error().localizedDescription().find("Xvfb"), std::string::npos) << started.error().localizedDescription();
    EXPECT_NE(started.error().localizedDescription().find("package xvfb"), std::string::npos) << started.error().localizedDescription();
}

// With no display the engine starts on the process's own server; a display
// that exists is used as it is (the suite runs this case once more under one).
TEST(VirtualDisplayTest, TheEngineFindsOrMakesItsDisplay)
{
    std::optional<std::string> display;
    if (const char* set = std::getenv("DISPLAY"); set && *set)
        display = set;
    bool hadDisplay = VirtualDisplay::displayIsSet();
    ASSERT_NE(WebEngine::shared(), nullptr);
    ASSERT_TRUE(VirtualDisplay::displayIsSet());
    const char* now = std::getenv("DISPLAY");
    if (hadDisplay) {
        EXPECT_EQ(display, std::optional<std::string>(now ? now : ""));
        EXPECT_EQ(std::getenv("XAUTHORITY") != nullptr && std::string(std::getenv("XAUTHORITY")).find("tw-display-") != std::string::npos, false);
    } else {
        ASSERT_NE(now, nullptr);
        EXPECT_TRUE(std::filesystem::exists(socketPath(std::atoi(now + 1)))) << now;
        EXPECT_NE(std::string(std::getenv("XAUTHORITY")).find("tw-display-"), std::string::npos);
    }
}
