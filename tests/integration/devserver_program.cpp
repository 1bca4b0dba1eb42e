// The orvanta-devserver program: announces its address, serves, and stops on SIGTERM.

#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <regex>
#include <string>

namespace {

// Runs the real program as a child and reads its standard output through a pipe. With port 0 the
// announced line is how the test learns where to connect.
TEST(DevServerProgram, PrintsItsAddressServesAndStopsOnTerm) {
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        ::execl(ORVANTA_DEVSERVER_PROGRAM, ORVANTA_DEVSERVER_PROGRAM, "--port", "0", "--admin", nullptr);
        ::_exit(127);
    }
    ::close(out[1]);
    // Reading byte by byte stops right at the newline. A child that exits early ends the loop too,
    // but only because the parent has closed its own write end.
    std::string line;
    char c = 0;
    while (::read(out[0], &c, 1) == 1 && c != '\n') {
        line += c;
    }
    ::close(out[0]);
    std::smatch match;
    // A wrong line is only noted here and asserted after kill and waitpid, so that failure leaves
    // no child running.
    const bool announced =
        std::regex_match(line, match, std::regex(R"(listening on http://127\.0\.0\.1:(\d+)/)"));
    if (announced) {
        httplib::Client client("127.0.0.1", std::stoi(match[1].str()));
        auto joined = client.Post("/api/v1/auth/join", R"({"udid": "program"})", "application/json");
        ASSERT_TRUE(joined);
        EXPECT_EQ(joined->status, 200);
        EXPECT_EQ(client.Get("/admin/requests")->status, 200);
    }
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(announced) << line;
    // A process killed by the signal itself would fail here: SIGTERM has to lead to a normal exit
    // with code 0.
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(DevServerProgram, RefusesContentItCannotRead) {
    const std::string command =
        std::string(ORVANTA_DEVSERVER_PROGRAM) + " --content /nonexistent-folder 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[512] = {};
    // One byte is held back, so the zeroed buffer stays terminated when it is printed.
    const size_t n = std::fread(buffer, 1, sizeof buffer - 1, pipe);
    const int status = ::pclose(pipe);
    EXPECT_NE(std::string(buffer, n).find("content folder not found"), std::string::npos) << buffer;
    EXPECT_EQ(WEXITSTATUS(status), 1);
}

}  // namespace
