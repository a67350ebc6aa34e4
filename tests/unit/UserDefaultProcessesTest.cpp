// The settings store against other processes: troubles opening the file, copies of the game
// writing at once, and kills in the middle of a transaction.
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "UserDefaultFixture.h"

using engine::UserDefault;

namespace {

/// Runs `work` in a forked child and returns what it wrote to its report (a pipe, which a file
/// size limit in the child does not touch).
std::string reportFromChild(const std::function<std::string()>& work)
{
    int fds[2];
    if (pipe(fds) != 0) return "no pipe";
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        const std::string report = work();
        if (write(fds[1], report.data(), report.size()) < 0) _exit(3);
        _exit(0);
    }
    close(fds[1]);
    std::string report;
    char buffer[256];
    for (ssize_t got; (got = read(fds[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, static_cast<std::size_t>(got));
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) report += " (child status " + std::to_string(status) + ")";
    return report;
}

/// Another process holding the settings file with `sql` run on its own connection, until destroyed.
class Holder {
public:
    Holder(const std::string& file, const std::string& sql)
    {
        int ready[2];
        if (pipe(ready) != 0 || pipe(release_) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            close(release_[1]);
            sqlite3* db = nullptr;
            const bool held = sqlite3_open(file.c_str(), &db) == SQLITE_OK &&
                              sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
            const char answer = held ? 'y' : 'n';
            if (write(ready[1], &answer, 1) != 1) _exit(3);
            char ignored = 0;
            while (read(release_[0], &ignored, 1) > 0) {
            }
            _exit(0);  // the kernel drops the locks
        }
        close(ready[1]);
        close(release_[0]);
        char answer = 'n';
        held_ = read(ready[0], &answer, 1) == 1 && answer == 'y';
        close(ready[0]);
    }
    ~Holder()
    {
        close(release_[1]);
        if (pid_ > 0) waitpid(pid_, nullptr, 0);
    }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;
    bool held() const { return held_; }

private:
    pid_t pid_ = -1;
    int release_[2] = {-1, -1};
    bool held_ = false;
};

/// Drops root (which writes anything) for an account that may only read the file.
bool becomeReader()
{
    if (geteuid() != 0) return true;
    const passwd* nobody = getpwnam("nobody");
    return nobody && setgid(nobody->pw_gid) == 0 && setuid(nobody->pw_uid) == 0;
}

class UserDefaultProcessesTest : public UserDefaultTest {
protected:
    /// The file as the game leaves it, in a folder of its own: a best distance and a row,
    /// committed, the store closed.
    void writeGoodFile(const std::string& folder)
    {
        std::filesystem::create_directories(dir / folder);
        file = dir / (folder + "/settings.sqlite");
        UserDefault::setFilePath(file);
        UserDefault* store = UserDefault::getInstance();
        store->setIntegerForKey("best", 1319);
        store->setBlob("runs", 1, "ride");
        store->flush();
        UserDefault::destroyInstance();
    }
};

TEST_F(UserDefaultProcessesTest, OpenTroublesMoveOnlyADamagedFileAside)
{
    enum class Outcome { MovedAside, LeftAsItIs };
    struct Trouble {
        const char* name;
        /// Makes the trouble; returns what must stay alive while the store opens.
        std::function<std::unique_ptr<Holder>(const std::string& file)> make;
        /// Runs in the child before it opens the store.
        std::function<bool()> inChild;
        Outcome outcome;
        bool copiesTheFile;  // runs in memory on a copy (else on defaults)
    };
    const auto none = [] { return true; };
    const auto noHolder = [](const std::string&) { return std::unique_ptr<Holder>(); };
    const Trouble troubles[] = {
        {"not a database",
         [](const std::string& file) {
             assets_test::TempDir::overwrite(file, std::string("not a database") + std::string(4096, 'z'));
             return std::unique_ptr<Holder>();
         },
         none, Outcome::MovedAside, false},
        {"corrupt",
         [](const std::string& file) {
             // Page 2 is the root of the settings table: garbage there is damage SQLite can see.
             std::string bytes = assets_test::readFile(file);
             for (std::size_t i = 4096; i < 8192 && i < bytes.size(); ++i) bytes[i] = static_cast<char>(0xa5);
             assets_test::TempDir::overwrite(file, bytes);
             return std::unique_ptr<Holder>();
         },
         none, Outcome::MovedAside, false},
        {"busy: another program writing in rollback-journal mode",
         [](const std::string& file) {
             // Its uncommitted change must not be taken for the player's record.
             return std::make_unique<Holder>(file,
                                             "PRAGMA journal_mode = DELETE; BEGIN EXCLUSIVE; "
                                             "UPDATE settings SET value = 1 WHERE key = 'best'");
         },
         none, Outcome::LeftAsItIs, false},
        {"locked: another program holding it in exclusive locking mode",
         [](const std::string& file) {
             return std::make_unique<Holder>(file, "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE");
         },
         none, Outcome::LeftAsItIs, true},
        {"disk full", noHolder,
         [] {
             signal(SIGXFSZ, SIG_IGN);
             const rlimit limit{1, 1};  // no file may grow: the -shm cannot be made
             return setrlimit(RLIMIT_FSIZE, &limit) == 0;
         },
         Outcome::LeftAsItIs, true},
        {"read-only",
         [](const std::string& file) {
             // The folders root's own, the file readable by all: nobody else may write either.
             const std::filesystem::path folder = std::filesystem::path(file).parent_path();
             chmod(folder.parent_path().c_str(), 0755);
             chmod(folder.c_str(), 0755);
             chmod(file.c_str(), 0444);
             return std::unique_ptr<Holder>();
         },
         becomeReader, Outcome::LeftAsItIs, true},
    };
    int number = 0;
    for (const Trouble& trouble : troubles) {
        SCOPED_TRACE(trouble.name);
        writeGoodFile("case" + std::to_string(++number));
        std::unique_ptr<Holder> holder = trouble.make(file);
        if (holder) {
            ASSERT_TRUE(holder->held());
        }
        const std::string before = assets_test::readFile(file);

        const std::string report = reportFromChild([&] {
            if (!trouble.inChild()) return std::string("could not set the trouble up");
            const LogCapture log;
            UserDefault* store = UserDefault::getInstance();
            store->setIntegerForKey("written this launch", 1);
            store->flush();
            const auto row = store->getBlob("runs", 1);
            return "memory " + std::to_string(store->isInMemory()) + ", best " +
                   std::to_string(store->getIntegerForKey("best", -1)) + ", row " + row.value_or("none") +
                   ", written " + std::to_string(store->getIntegerForKey("written this launch", -1)) + ", errors " +
                   std::to_string(assets_test::errorLines(log).size()) + ": " + assets_test::joined(log);
        });
        const bool keptInMemory = trouble.outcome == Outcome::LeftAsItIs;
        const std::string seen = trouble.copiesTheFile ? "best 1319, row ride" : "best -1, row none";
        EXPECT_EQ(report.rfind("memory " + std::to_string(keptInMemory) + ", " + seen + ", written 1, errors 1: ", 0),
                  0u)
            << report;
        EXPECT_NE(report.find(keptInMemory ? "kept in memory" : "moved aside"), std::string::npos) << report;

        const std::vector<std::string> broken = brokenCopiesOf(file);
        if (trouble.outcome == Outcome::MovedAside) {
            ASSERT_EQ(broken.size(), 1u);
            EXPECT_EQ(assets_test::readFile(broken[0]), before);
        } else {
            EXPECT_TRUE(broken.empty());
            EXPECT_EQ(assets_test::readFile(file), before) << "the file was changed";
            // The next launch, the trouble gone, has the file's records again.
            holder.reset();
            chmod(file.c_str(), 0644);
            UserDefault* store = reopen();
            EXPECT_FALSE(store->isInMemory());
            EXPECT_EQ(store->getIntegerForKey("best"), 1319);
            EXPECT_EQ(store->getIntegerForKey("written this launch", -1), -1);
            UserDefault::destroyInstance();
        }
    }
}

TEST_F(UserDefaultProcessesTest, CopiesWritingAtOnceLoseNothing)
{
    // Each copy adds plays (a read-modify-write) and writes settings of its own (lone setters).
    constexpr int kCopies = 4;
    constexpr int kRounds = 50;
    int start[2];
    ASSERT_EQ(pipe(start), 0);
    std::vector<pid_t> copies;
    for (int copy = 0; copy < kCopies; ++copy) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(start[1]);
            char ignored = 0;
            while (read(start[0], &ignored, 1) > 0) {
            }
            const LogCapture log;
            UserDefault* store = UserDefault::getInstance();
            for (int round = 0; round < kRounds; ++round) {
                // Another copy's commit may keep this one waiting a moment: it is written later.
                store->transact([store] { store->setIntegerForKey("plays", store->getIntegerForKey("plays") + 1); });
                store->setIntegerForKey("copy" + std::to_string(copy) + "." + std::to_string(round), round);
                store->flush();
            }
            UserDefault::destroyInstance();  // the quit writes what still waits
            _exit(log.entries().empty() ? 0 : 1);
        }
        copies.push_back(child);
    }
    close(start[0]);
    close(start[1]);  // all copies go at once
    for (const pid_t child : copies) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a copy failed or logged an error";
    }
    UserDefault* store = UserDefault::getInstance();
    EXPECT_EQ(store->getIntegerForKey("plays"), kCopies * kRounds);
    int ownSettings = 0;
    for (int copy = 0; copy < kCopies; ++copy) {
        for (int round = 0; round < kRounds; ++round)
            ownSettings +=
                store->getIntegerForKey("copy" + std::to_string(copy) + "." + std::to_string(round), -1) == round;
    }
    EXPECT_EQ(ownSettings, kCopies * kRounds);
}

TEST_F(UserDefaultProcessesTest, AKillAnywhereInATransactLeavesAllOrNothing)
{
    // Settings and rows change together: three writes, then the commit.
    const auto update = [] {
        UserDefault* store = UserDefault::getInstance();
        store->transact([store] {
            store->setIntegerForKey("best", 2);
            store->setBlob("runs", 7, "new ride");
            store->setStringForKey("name", "new");
        });
    };
    constexpr int kEvents = 4;
    for (int killAt = 1; killAt <= kEvents; ++killAt) {
        SCOPED_TRACE("killed at event " + std::to_string(killAt));
        UserDefault* store = UserDefault::getInstance();
        store->setIntegerForKey("best", 1);
        store->deleteBlob("runs", 7);
        store->setStringForKey("name", "old");
        store->flush();
        UserDefault::destroyInstance();

        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            int events = 0;
            UserDefault::getInstance()->setWriteObserver([&](bool) {
                if (++events == killAt) raise(SIGKILL);
            });
            update();
            _exit(0);  // the kill did not come
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;

        store = UserDefault::getInstance();
        const std::string state = std::to_string(store->getIntegerForKey("best")) + " " +
                                  store->getBlob("runs", 7).value_or("no ride") + " " + store->getStringForKey("name");
        EXPECT_EQ(state, killAt < kEvents ? "1 no ride old" : "2 new ride new");
        UserDefault::destroyInstance();
    }
}

}  // namespace
