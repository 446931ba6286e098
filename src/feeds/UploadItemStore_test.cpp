// The pending-post file: round trips, damaged files kept aside, and a writer killed mid-write.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>

#include "feeds/UploadItemStore.h"
#include "platform/core/files.h"
#include "tests/support/platform_test.h"

namespace {

// The stamp goes into the message and the photo path, so posts with different stamps compare
// unequal.
pf::Value post(const std::string& stamp, int voice = 0) {
  return pf::Value::dict({{"timeStamp", stamp},
                          {"voiceDuration", voice},
                          {"message", "说点什么 " + stamp},
                          {"latitude", 39.9},
                          {"longitude", 116.4},
                          {"photoPath", "/tmp/" + stamp + ".jpg"}});
}

pf::Value queueOf(std::initializer_list<pf::Value> items) { return pf::Value::array(std::vector<pf::Value>(items)); }

class UploadItemStoreTest : public kltest::PlatformTest {
 protected:
  std::string path() const { return UploadItemStore::defaultPath(); }
};

TEST_F(UploadItemStoreTest, RoundTripsAndAnEmptyQueueRemovesTheFile) {
  auto queue = queueOf({post("1"), post("2", 3)});
  ASSERT_TRUE(UploadItemStore::save(path(), queue));
  auto loaded = UploadItemStore::load(path());
  // Whole-value equality checks order, keys and value types after the round trip.
  EXPECT_EQ(loaded.items, queue);
  EXPECT_TRUE(loaded.keptAside.empty());

  // Saving an empty array deletes the file, and loading a missing file gives an empty queue and no
  // kept file.
  ASSERT_TRUE(UploadItemStore::save(path(), pf::Value::array()));
  EXPECT_FALSE(pf::files::exists(path()));
  EXPECT_TRUE(UploadItemStore::load(path()).items.empty());
}

TEST_F(UploadItemStoreTest, DamagedFilesAreKeptAsideNeverOverwritten) {
  // Each case gives raw file bytes and how many dictionaries load must still return from them.
  struct Case {
    const char* name;
    std::string bytes;
    std::size_t itemsKept;
  } cases[] = {
      {"not a plist", "garbage\x01\x02", 0},
      {"cut short", R"(<?xml version="1.0"?><plist version="1.0"><array><dict><key>a</key>)", 0},
      {"a dictionary at the root", R"(<?xml version="1.0"?><plist version="1.0"><dict/></plist>)", 0},
      {"a stray entry", R"(<?xml version="1.0"?><plist version="1.0"><array><dict><key>photoPath</key><string>/x.jpg</string></dict><string>x</string></array></plist>)", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The folder is wiped for every case, so a kept file from the previous case cannot change the
    // name chosen.
    std::filesystem::remove_all(std::filesystem::path(path()).parent_path());
    ASSERT_TRUE(pf::files::writeAtomic(path(), c.bytes).ok());
    auto loaded = UploadItemStore::load(path());
    EXPECT_EQ(loaded.items.size(), c.itemsKept);
    ASSERT_FALSE(loaded.keptAside.empty());
    // The kept file holds exactly the damaged bytes, rewritten in no way.
    EXPECT_EQ(pf::files::read(loaded.keptAside).value(), c.bytes);
    // A later save writes a fresh file beside the kept one; a second damage gets its own name.
    ASSERT_TRUE(UploadItemStore::save(path(), queueOf({post("9")})));
    EXPECT_EQ(pf::files::read(loaded.keptAside).value(), c.bytes);
    ASSERT_TRUE(pf::files::writeAtomic(path(), c.bytes).ok());
    auto again = UploadItemStore::load(path());
    // ".damaged" is now taken, so the second load must pick a new name.
    EXPECT_NE(again.keptAside, loaded.keptAside);
  }
}

TEST_F(UploadItemStoreTest, AFileThatCannotBeReadIsMovedAsideBeforeAnythingIsSaved) {
  // Something unreadable stands where the queue belongs (here a folder holding a post).
  std::filesystem::create_directories(path());
  ASSERT_TRUE(pf::files::writeAtomic(path() + "/inside", "post").ok());
  // Reading a folder fails, so load takes the unreadable branch and renames the whole folder, its
  // contents intact.
  auto loaded = UploadItemStore::load(path());
  EXPECT_TRUE(loaded.items.empty());
  ASSERT_FALSE(loaded.keptAside.empty());
  EXPECT_EQ(pf::files::read(loaded.keptAside + "/inside").value(), "post");
  // With the folder moved away the path is free again, so the save succeeds.
  ASSERT_TRUE(UploadItemStore::save(path(), queueOf({post("1")})));
  EXPECT_EQ(UploadItemStore::load(path()).items.size(), 1u);
}

TEST_F(UploadItemStoreTest, AQueueThatCannotBeStoredLeavesTheOldFile) {
  auto old = queueOf({post("1")});
  ASSERT_TRUE(UploadItemStore::save(path(), old));
  auto bad = queueOf({pf::Value::dict({{"photoPath", pf::Value()}})});  // null has no plist form
  // toXml fails, so save returns false before the old file is touched.
  EXPECT_FALSE(UploadItemStore::save(path(), bad));
  EXPECT_EQ(UploadItemStore::load(path()).items, old);
}

// A writer killed at random moments leaves the old queue or the new one, never a damaged or
// missing file.
TEST_F(UploadItemStoreTest, AWriterKilledMidWriteLeavesOneWholeQueue) {
  std::vector<pf::Value> posts;
  // 40 posts with voice durations cycling 0, 1, 2 make the new queue much larger than the two-post
  // old one.
  for (int i = 0; i < 40; ++i) posts.push_back(post(std::to_string(1000 + i), i % 3));
  const pf::Value oldQueue = queueOf({posts[0], posts[1]});
  const pf::Value newQueue = pf::Value::array(posts);
  // A fixed seed makes the kill points the same on every run.
  std::mt19937 rnd(1234);

  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    // Each round starts with the old queue on disk.
    ASSERT_TRUE(UploadItemStore::save(path(), oldQueue));
    int pipeFds[2];
    // The child writes one byte to the pipe after each save it completes, and the parent counts
    // the bytes.
    ASSERT_EQ(pipe(pipeFds), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(pipeFds[0]);
      for (int i = 0;; ++i) {
        // Saves alternate between the two queues, so any completed save leaves one of them.
        UploadItemStore::save(path(), i % 2 == 0 ? newQueue : oldQueue);
        char tick = 1;
        // The child exits when the byte cannot be written.
        if (write(pipeFds[1], &tick, 1) != 1) _exit(1);
      }
    }
    close(pipeFds[1]);
    // Let the child finish a random number of writes, then kill it during a later one.
    int writes = 1 + static_cast<int>(rnd() % 6);
    for (int seen = 0; seen < writes;) {
      char tick;
      ssize_t n = read(pipeFds[0], &tick, 1);
      ASSERT_EQ(n, 1);
      ++seen;
    }
    // SIGKILL cannot be caught, so the child stops wherever it is, often in the middle of a later
    // save.
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(pipeFds[0]);
    // Confirms the child died from the signal rather than exiting.
    EXPECT_TRUE(WIFSIGNALED(status));

    auto loaded = UploadItemStore::load(path());
    // A file left half-written would be moved aside, so an empty keptAside shows it parsed whole.
    EXPECT_TRUE(loaded.keptAside.empty());
    EXPECT_TRUE(loaded.items == oldQueue || loaded.items == newQueue) << loaded.items.size();
  }
}

}  // namespace
