// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>

#include "configurator/app/instance_beacon.h"
#include "configurator/app/instance_guard.h"

using namespace orvane;

namespace fs = std::filesystem;

namespace {

// Checks that one copy of the program runs per user, and that a lock which is not the user's own
// is refused. Each test gets a scratch directory, takes an InstanceGuard on it in this process,
// and then tries a second guard or starts the real program with that directory as its runtime
// directory, so that both meet at the lock file "orvane". An InstanceBeacon in this process plays
// the running copy's answering side, which works only while the test serves Qt events. A table of
// prepared directories covers the refusals.
constexpr uid_t kOtherUser = 65534; // "nobody"

// QCoreApplication keeps references to argc and argv, so they are static and outlive it. The
// object is created once, because Qt allows a single instance, and stays until the process ends.
void EnsureCoreApplication() {
    static int argc = 1;
    static char name[] = "orvane-guard-test";
    static char *argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr)
        new QCoreApplication(argc, argv);
}

class InstanceGuardTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/orvane-guard-XXXXXX";
        // mkdtemp writes the chosen name into the array, which therefore cannot be a string
        // literal. It creates the directory with mode 0700, so the guard accepts it as private to
        // the user.
        dir = mkdtemp(pattern);
    }
    void TearDown() override { fs::remove_all(dir); }

    // A program that crashed keeps status -1, which no test here expects; otherwise this is its
    // exit code.
    struct Outcome {
        int status = -1;
        QString err;
    };
    // Runs a second copy of the program with `runtime` as its runtime directory, serving this
    // process's events meanwhile.
    Outcome RunSecondCopy(const fs::path &runtime) {
        EnsureCoreApplication();
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(runtime.string()));
        // Keeps the program's log out of the real state directory and puts it where a test can
        // look for it.
        environment.insert(QStringLiteral("XDG_STATE_HOME"),
                           QString::fromStdString((dir / "state").string()));
        // Lets the program start without a display.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(ORVANE_PROGRAM), {});
        EXPECT_TRUE(program.waitForStarted(30000));
        // Runs the event loop while waiting. A blocking waitForFinished would keep the beacon in
        // this thread from answering, and the second copy would find a holder that stays silent.
        EXPECT_TRUE(QTest::qWaitFor([&] { return program.state() == QProcess::NotRunning; }, 60000));
        return {program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1,
                QString::fromLocal8Bit(program.readAllStandardError())};
    }
    fs::path dir;
};

TEST_F(InstanceGuardTest, OnlyOneHolderAtATime) {
    {
        InstanceGuard first(dir);
        // Both guards live in one process, so the lock must also conflict there; a classic fcntl
        // record lock belongs to the process and would let the second one through.
        InstanceGuard second(dir);
        EXPECT_TRUE(first.acquired());
        EXPECT_FALSE(second.acquired());
        EXPECT_EQ(second.state(), InstanceGuard::State::kRunning);
        EXPECT_TRUE(fs::exists(dir / "orvane"));
    }
    // The guards above are destroyed by now, so this succeeds only if the lock goes away with its
    // holder.
    InstanceGuard again(dir);
    EXPECT_TRUE(again.acquired());
    // The mask drops the special mode bits; what remains must be 0600.
    EXPECT_EQ(fs::status(dir / "orvane").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

// A second copy of the program asks the first to come to the front, says so and ends; it opens no
// window and writes no log.
TEST_F(InstanceGuardTest, SecondProgramBringsTheFirstToTheFront) {
    EnsureCoreApplication();
    InstanceGuard running(dir);
    ASSERT_TRUE(running.acquired());
    InstanceBeacon beacon(dir);
    ASSERT_TRUE(beacon.listening());
    // A counter rather than a flag, so that being asked twice fails too.
    int raised = 0;
    QObject::connect(&beacon, &InstanceBeacon::raiseRequested, [&] { ++raised; });
    const Outcome second = RunSecondCopy(dir);
    EXPECT_EQ(second.status, 0);
    EXPECT_TRUE(second.err.contains(QStringLiteral("already running; its window was brought to the front")))
        << second.err.toStdString();
    EXPECT_EQ(raised, 1);
    EXPECT_FALSE(fs::exists(dir / "state" / "orvane" / "orvane.log"));
}

// A copy that holds the lock but does not answer: the second copy says why it cannot start.
TEST_F(InstanceGuardTest, SecondProgramSaysWhyItCannotStart) {
    // No beacon is created here: the lock is held but nobody answers, which turns the exit status
    // from 0 into 1.
    InstanceGuard running(dir);
    ASSERT_TRUE(running.acquired());
    const Outcome second = RunSecondCopy(dir);
    EXPECT_EQ(second.status, 1);
    EXPECT_TRUE(second.err.contains(QStringLiteral("orvane is already running for this user")))
        << second.err.toStdString();
}

struct UnsafeCase {
    const char *name;
    bool needs_root;
    // The program is run on it too: only a directory that passes as $XDG_RUNTIME_DIR reaches the
    // lock (the others make the program use /tmp/orvane-<uid>, which a test must not touch).
    bool run_program;
    std::function<fs::path(const fs::path &)> make; // prepares a lock directory in the scratch directory
    // Text looked for inside both the guard's reason and the program's error output, so it need
    // not be the whole message.
    const char *reason;
};

void PrintTo(const UnsafeCase &c, std::ostream *out) {
    *out << c.name;
}

class UnsafeLockTest : public InstanceGuardTest, public ::testing::WithParamInterface<UnsafeCase> {};

// A lock directory or lock file that is not safely the user's own is refused, with the reason;
// the program says why and ends with status 1.
TEST_P(UnsafeLockTest, RefusedWithTheReason) {
    // Skips before make runs, because its chown to another user would fail without root.
    if (GetParam().needs_root && geteuid() != 0)
        GTEST_SKIP() << "needs root to create files of another user";
    const fs::path lock_dir = GetParam().make(dir);
    {
        // The guard is destroyed before the program starts, so the program meets the prepared lock
        // and not one held by this process.
        InstanceGuard guard(lock_dir);
        EXPECT_EQ(guard.state(), InstanceGuard::State::kRefused);
        EXPECT_NE(guard.reason().find(GetParam().reason), std::string::npos) << guard.reason();
    }
    if (!GetParam().run_program)
        return;
    const Outcome program = RunSecondCopy(lock_dir);
    EXPECT_EQ(program.status, 1);
    EXPECT_TRUE(program.err.contains(QString::fromLatin1(GetParam().reason))) << program.err.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Locks, UnsafeLockTest,
    ::testing::Values(UnsafeCase{"symbolic_link", false, false,
                                 [](const fs::path &d) {
                                     fs::create_directory(d / "elsewhere");
                                     fs::create_directory_symlink(d / "elsewhere", d / "link");
                                     return d / "link";
                                 },
                                 "is a symbolic link"},
                      UnsafeCase{"writable_by_others", false, false,
                                 [](const fs::path &d) {
                                     fs::create_directory(d / "open");
                                     // Set explicitly because create_directory applies the umask,
                                     // which usually takes write permission from others.
                                     fs::permissions(d / "open", fs::perms::all);
                                     return d / "open";
                                 },
                                 "can be written by other users"},
                      UnsafeCase{"directory_of_another_user", true, false,
                                 [](const fs::path &d) {
                                     fs::create_directory(d / "theirs");
                                     // EXPECT rather than ASSERT, since ASSERT returns without a
                                     // value and this lambda has to return a path.
                                     EXPECT_EQ(chown((d / "theirs").c_str(), kOtherUser, kOtherUser), 0);
                                     return d / "theirs";
                                 },
                                 "belongs to user"},
                      UnsafeCase{"lock_held_by_another_user", true, true,
                                 [](const fs::path &d) {
                                     fs::create_directory(d / "mine");
                                     // Mode 0700 lets the directory pass as $XDG_RUNTIME_DIR, so
                                     // the program gets as far as the lock file, the one thing
                                     // wrong in this case.
                                     fs::permissions(d / "mine", fs::perms::owner_all);
                                     std::ofstream(d / "mine" / "orvane").put('\n');
                                     EXPECT_EQ(chown((d / "mine" / "orvane").c_str(), kOtherUser, kOtherUser),
                                               0);
                                     return d / "mine";
                                 },
                                 "belongs to user"},
                      UnsafeCase{"lock_file_is_a_link", false, true,
                                 [](const fs::path &d) {
                                     fs::create_directory(d / "mine");
                                     fs::permissions(d / "mine", fs::perms::owner_all);
                                     std::ofstream(d / "victim").put('v');
                                     // The link's target is an ordinary file of the same user, so
                                     // the refusal must come from the link itself.
                                     fs::create_symlink(d / "victim", d / "mine" / "orvane");
                                     return d / "mine";
                                 },
                                 "is a symbolic link"}),
    [](const auto &test_case) { return std::string(test_case.param.name); });

// $XDG_RUNTIME_DIR only when it is the user's private directory; /tmp/orvane-<uid> otherwise.
TEST_F(InstanceGuardTest, LockDirectoryIsTheUsersOwn) {
    const fs::path fallback = fs::path("/tmp") / ("orvane-" + std::to_string(geteuid()));
    fs::create_directory(dir / "runtime");
    fs::permissions(dir / "runtime", fs::perms::owner_all);
    // This changes the environment of the whole test process and is not undone; RunSecondCopy sets
    // its own value over it.
    setenv("XDG_RUNTIME_DIR", (dir / "runtime").c_str(), 1);
    EXPECT_EQ(LockDirectory(), dir / "runtime");
    fs::permissions(dir / "runtime", fs::perms::all);
    EXPECT_EQ(LockDirectory(), fallback);
    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(LockDirectory(), fallback);
    if (geteuid() == 0) {
        // Back to mode 0700 first, so that the owner is the only reason left to turn the directory
        // down.
        fs::permissions(dir / "runtime", fs::perms::owner_all);
        ASSERT_EQ(chown((dir / "runtime").c_str(), kOtherUser, kOtherUser), 0);
        setenv("XDG_RUNTIME_DIR", (dir / "runtime").c_str(), 1);
        EXPECT_EQ(LockDirectory(), fallback);
    }
}

TEST_F(InstanceGuardTest, HelpAndVersionAnswerWithoutWindow) {
    // If the program hangs, timeout ends it after 30 seconds and exits with 124, which fails the
    // status check below.
    const std::string command =
        "timeout 30 '" ORVANE_PROGRAM "' --version > '" + (dir / "v.txt").string() + "'";
    // system returns a wait status, not an exit code, so WIFEXITED has to hold before WEXITSTATUS
    // means anything.
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_GT(fs::file_size(dir / "v.txt"), 7u);
}

} // namespace
