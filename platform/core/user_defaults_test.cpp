/*
 * Tests the standard user defaults against a real file in the fixture's app home. Each test
 * reaches the single instance through d(). resetStandard() writes what is pending and forgets the
 * loaded dictionary, so the next read loads the file again, as a new process would. The tests
 * cover round trips, typed reads, copies, refusals, damaged files, writing once per run-loop turn,
 * synchronize(), dropped or failed writes and the write at exit. Many tests call
 * RunLoop::main().runOnce() to run the write that a change posts.
 */
#include "platform/core/user_defaults.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <thread>

#include "platform/core/app_home.h"
#include "platform/core/files.h"
#include "platform/core/plist.h"
#include "platform/core/run_loop.h"
#include "platform/core/value.h"
#include "tests/support/platform_test.h"

namespace {

class UserDefaultsTest : public kltest::PlatformTest {
 protected:
  pf::UserDefaults& d() { return pf::UserDefaults::standard(); }
};

TEST_F(UserDefaultsTest, ValuesSurviveAReloadFromTheAppHome) {
  pf::Value arr = pf::Value::array({1, "two", 3.5});
  pf::Value dict = pf::Value::dict({{"uid", 42}, {"name", "小明"}});
  EXPECT_TRUE(d().set("text", "hello"));
  EXPECT_TRUE(d().set("int", 9007199254740993LL));
  EXPECT_TRUE(d().set("flag", true));
  EXPECT_TRUE(d().set("real", 0.25));
  EXPECT_TRUE(d().set("list", arr));
  EXPECT_TRUE(d().set("user", dict));
  EXPECT_TRUE(d().set("blob", pf::Bytes{0, 1, 255}));
  EXPECT_TRUE(d().set("when", pf::Value::date(1700000000)));
  ASSERT_TRUE(d().synchronize().ok());
  // The file lies in the app home's preferences folder and is named after the bundle identifier.
  EXPECT_EQ(d().path(), pf::AppHome::preferences() + "/app.plist");
  EXPECT_TRUE(pf::files::exists(d().path()));
  struct stat st {};
  ASSERT_EQ(::stat(d().path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);  // tokens and the user's details: the owner only

  // Everything below is read back from the file, not from the dictionary that was set.
  pf::UserDefaults::resetStandard();
  EXPECT_EQ(d().stringForKey("text"), "hello");
  EXPECT_EQ(d().integerForKey("int"), 9007199254740993LL);
  EXPECT_TRUE(d().boolForKey("flag"));
  EXPECT_EQ(d().doubleForKey("real"), 0.25);
  EXPECT_EQ(d().arrayForKey("list"), arr);
  EXPECT_EQ(d().dictionaryForKey("user"), dict);
  EXPECT_EQ(d().objectForKey("blob").bytes(), (pf::Bytes{0, 1, 255}));
  EXPECT_EQ(d().objectForKey("when").dateSeconds(), 1700000000);

  d().remove("text");
  // Setting a null takes the same path as remove(), so it deletes the key.
  d().set("int", pf::Value());  // null removes too
  pf::UserDefaults::resetStandard();
  EXPECT_FALSE(d().has("text"));
  EXPECT_FALSE(d().has("int"));
  EXPECT_TRUE(d().has("flag"));
}

TEST_F(UserDefaultsTest, TypedReadsOfOtherKinds) {
  d().set("n", 7);
  d().set("s", "12abc");
  d().set("list", pf::Value::array({1}));
  EXPECT_EQ(d().stringForKey("n"), "7");
  EXPECT_EQ(d().stringForKey("list"), "");
  EXPECT_EQ(d().stringForKey("missing"), "");
  // A text value read as an integer gives its leading digits.
  EXPECT_EQ(d().integerForKey("s"), 12);
  EXPECT_TRUE(d().arrayForKey("n").isNull());
  EXPECT_TRUE(d().dictionaryForKey("list").isNull());
  EXPECT_FALSE(d().boolForKey("missing"));
}

TEST_F(UserDefaultsTest, ReturnedAndStoredContainersAreCopies) {
  pf::Value list = pf::Value::array({1});
  d().set("list", list);
  // set() stored a deep copy, so growing the caller's array afterwards changes nothing stored.
  list.push(2);  // the caller's array, after storing
  pf::Value got = d().arrayForKey("list");
  // arrayForKey returns a deep copy too, so this push also stays outside the store.
  got.push(3);   // an array read back
  EXPECT_EQ(d().arrayForKey("list"), pf::Value::array({1}));
}

TEST_F(UserDefaultsTest, RefusesWhatAPropertyListCannotHold) {
  d().set("keep", 1);
  struct Rec : pf::Object {};
  EXPECT_FALSE(d().set("obj", std::make_shared<Rec>()));
  // A null is refused inside a container, although a null at top level removes the key.
  EXPECT_FALSE(d().set("list", pf::Value::array({1, pf::Value()})));
  // Two keys that would read back as one: storing them would lose an entry.
  EXPECT_FALSE(d().set("pair", pf::Value::dict({{"k\xff", 1}, {"k\xfe", 2}})));
  // A refused set() leaves the dictionary untouched, and the earlier key survives a reload.
  EXPECT_FALSE(d().has("obj"));
  EXPECT_FALSE(d().has("list"));
  EXPECT_FALSE(d().has("pair"));
  pf::UserDefaults::resetStandard();
  EXPECT_EQ(d().integerForKey("keep"), 1);
}

TEST_F(UserDefaultsTest, DamagedFileReadsEmptyAndIsKeptAsideOnlyWhenSomethingIsSet) {
  // The cases are text that does not parse, a file cut short, a valid plist whose root is an
  // array, and an empty file. The empty file exists, so it counts as damaged rather than missing.
  const std::string cases[] = {
      "not a plist at all",
      "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key>",  // cut short
      "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><integer>1</integer></array></plist>",
      "",
  };
  for (const auto& content : cases) {
    SCOPED_TRACE(content);
    pf::UserDefaults::resetStandard();
    std::string path = d().path();
    // Clears what the previous case set aside, so the checks below see only this case's file.
    pf::files::remove(path + ".damaged");
    ASSERT_TRUE(pf::files::writeAtomic(path, content).ok());
    pf::UserDefaults::resetStandard();

    EXPECT_TRUE(d().objectForKey("a").isNull());
    // Removing an absent key never calls changed(), so nothing is pending and synchronize() writes
    // nothing.
    d().remove("a");        // nothing to change: the file stays as it was
    ASSERT_TRUE(d().synchronize().ok());
    EXPECT_EQ(pf::files::read(path).value(), content);
    EXPECT_FALSE(pf::files::exists(path + ".damaged"));

    EXPECT_TRUE(d().set("a", "fresh"));
    // set() only posts the write. The move aside happens in saveXml, when the turn runs the write.
    EXPECT_FALSE(pf::files::exists(path + ".damaged"));  // not before the change is written
    pf::RunLoop::main().runOnce();
    EXPECT_EQ(pf::files::read(path + ".damaged").value(), content);
    pf::UserDefaults::resetStandard();
    EXPECT_EQ(d().stringForKey("a"), "fresh");
    pf::files::remove(path);
  }
}

TEST_F(UserDefaultsTest, FileFollowsTheBundleIdentifier) {
  pf::AppHome::setBundleIdentifier("com.example.kl");
  pf::UserDefaults::resetStandard();
  d().set("x", 1);
  pf::RunLoop::main().runOnce();
  EXPECT_TRUE(pf::files::exists(pf::AppHome::preferences() + "/com.example.kl.plist"));
  // Restores the default identifier, so later tests use the usual file name.
  pf::AppHome::setBundleIdentifier("");
}

// What the file holds now, or null when there is none.
pf::Value onDisk() {
  // Reads the file directly, bypassing the dictionary held in memory.
  auto read = pf::plist::readFile(pf::UserDefaults::standard().path());
  return read.ok() ? read.value() : pf::Value();
}

TEST_F(UserDefaultsTest, TheChangesOfOneTurnAreWrittenOnceAtItsEnd) {
  d().set("kept", 1);
  // Writes "kept" first, so the count and the file start from a known state.
  pf::RunLoop::main().runOnce();
  std::uint64_t before = d().fileWrites();
  d().set("a", "one");
  d().set("b", pf::Value::array({1, 2}));
  d().set("a", "two");  // the last value of a key wins
  d().remove("kept");
  d().set("c", true);
  // Five changes in one turn only post one write, and none of them has run yet.
  EXPECT_EQ(d().fileWrites(), before);
  EXPECT_EQ(onDisk(), pf::Value::dict({{"kept", 1}}));  // nothing written yet

  pf::RunLoop::main().runOnce();
  EXPECT_EQ(d().fileWrites(), before + 1);
  // One write holds the last state of the turn: "a" holds its second value, and "kept" is gone.
  EXPECT_EQ(onDisk(), pf::Value::dict({{"a", "two"}, {"b", pf::Value::array({1, 2})}, {"c", true}}));

  // A turn with no change writes nothing; a change from another thread is written by the main loop.
  pf::RunLoop::main().runOnce();
  // No change is pending, so flush() returns without writing and the count stays the same.
  EXPECT_EQ(d().fileWrites(), before + 1);
  // The other thread only posts the write. It happens when the main loop turns.
  std::thread([&] { d().set("d", 4); }).join();
  pf::RunLoop::main().runOnce();
  EXPECT_EQ(d().fileWrites(), before + 2);
  EXPECT_EQ(onDisk()["d"], pf::Value(4));
}

TEST_F(UserDefaultsTest, SynchronizeWritesAtOnceAndTheTurnThenHasNothingLeft) {
  d().set("a", 1);
  d().set("b", 2);
  std::uint64_t before = d().fileWrites();
  ASSERT_TRUE(d().synchronize().ok());
  EXPECT_EQ(d().fileWrites(), before + 1);
  EXPECT_EQ(onDisk(), pf::Value::dict({{"a", 1}, {"b", 2}}));
  ASSERT_TRUE(d().synchronize().ok());  // nothing pending: no write
  pf::RunLoop::main().runOnce();
  // The turn still runs the posted task, but synchronize() already cleared `pending`, so the task
  // finds nothing to write.
  EXPECT_EQ(d().fileWrites(), before + 1);
}

TEST_F(UserDefaultsTest, AWriteDroppedWithTheLoopsTasksIsNotLost) {
  d().set("a", 1);
  // When the task is dropped unrun, Posted's destructor clears `scheduled`, so the next set()
  // posts a new write.
  pf::RunLoop::resetMain();  // the posted write goes unrun
  // Null because no file was ever written.
  EXPECT_TRUE(onDisk().isNull());
  d().set("b", 2);  // schedules a write again
  pf::RunLoop::main().runOnce();
  EXPECT_EQ(onDisk(), pf::Value::dict({{"a", 1}, {"b", 2}}));
}

TEST_F(UserDefaultsTest, AFailedWriteKeepsTheChangeForTheNextTry) {
  d().set("a", 1);
  std::string prefs = pf::AppHome::preferences();
  // A plain file where the folder should be makes every write fail, so `pending` stays set.
  pf::files::remove(prefs);
  ASSERT_TRUE(pf::files::writeAtomic(prefs, "a file where the folder was").ok());
  pf::RunLoop::main().runOnce();
  EXPECT_FALSE(d().synchronize().ok());
  // The value stays in memory after the failed write.
  EXPECT_EQ(d().integerForKey("a"), 1);
  pf::files::remove(prefs);
  ASSERT_TRUE(pf::files::makeDirs(prefs));
  // With the folder back, the retry writes the change that was still pending.
  ASSERT_TRUE(d().synchronize().ok());
  EXPECT_EQ(onDisk(), pf::Value::dict({{"a", 1}}));
}

using UserDefaultsDeathTest = UserDefaultsTest;

// A process that sets a value and exits before its loop turns again still leaves it on disk.
TEST_F(UserDefaultsDeathTest, AnExitWritesWhatTheTurnHadNotWritten) {
  // The path is taken before the child runs, so the parent can check the same file.
  std::string path = d().path();
  // The block runs in a child process. Its std::exit runs the handler that standard() registered,
  // which calls synchronize() before the loop turns again.
  EXPECT_EXIT(
      {
        d().set("late", "kept");
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  auto read = pf::plist::readFile(path);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(read.value()["late"], pf::Value("kept"));
}

}  // namespace
