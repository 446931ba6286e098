/*
 * Checks FileOperation and a few shared helpers against fixed answers: MD5 digests around the
 * 64-byte block sizes, URL encoding and decoding in both directions, the byte layout of Hex
 * colours and the KLConstants request codes. The FileOperationTest cases build on
 * kltest::PlatformTest and expect to start with no cache folders and no stored defaults. They
 * write real files under Caches and Documents and reload the user defaults with resetStandard to
 * show what outlives a run. Tests that need extended attributes first probe for them and are
 * skipped where the file system keeps none.
 */
#include "common/FileOperation.h"

#include <sys/xattr.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "common/Hex.h"
#include "common/KLConstants.h"
#include "common/urlEncode.h"
#include "platform/core/app_home.h"
#include "platform/core/user_defaults.h"
#include "platform/core/value.h"
#include "tests/support/platform_test.h"

namespace fs = std::filesystem;

namespace {

// The NUL cases show that only the bytes before the first NUL are hashed, and a text starting with
// NUL hashes to "".
TEST(FileOperationMD5, KnownDigests) {
  using namespace std::string_literals;
  struct Case {
    std::string text;
    const char* digest;
  };
  // Lengths 55 and 56 fall on either side of the one-block and two-block split in the padding, and
  // 63, 64 and 65 cross a whole block, so both tail branches run.
  const Case cases[] = {
      {"", ""},
      {"\0abc"s, ""},  // nothing before the first NUL
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"a\0bc"s, "0cc175b9c0f1b6a831c399e269772661"},
      {"The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6"},
      {"中文", "a7bac2239fcdcb3a067903d8077c4a07"},
      {"%+&=", "08ac84433d03fa6e3af8f3ebb9462d4f"},
      {"http://example.com/a?b=1&c=%E4", "641b458ec5413204a2b1db2707b81ef7"},
      // Lengths about the 64-byte blocks, where the padding takes one block or two.
      {std::string(55, 'x'), "04364420e25c512fd958a70738aa8f72"},
      {std::string(56, 'x'), "668a72d5ba17f08e62dabcafad6db14b"},
      {std::string(63, 'y'), "4dae22d918aca268e678c74bd5c6f6cd"},
      {std::string(64, 'z'), "3ecc49f9d9d6c263b4f0de7fc3f38aed"},
      {std::string(65, 'w'), "a53b698a94758938e4005dea246fe05e"},
  };
  // The text is streamed on failure so a broken case names itself.
  for (const auto& c : cases) EXPECT_EQ(FileOperation::MD5(c.text), c.digest) << c.text;
}

// Each case goes through both urlEncode::encodeURL and the FileOperation wrapper, which must agree
// byte for byte.
TEST(UrlEncode, EscapesEverythingButLettersDigitsAndDashDotUnderscore) {
  struct Case {
    const char* text;
    const char* want;
  };
  // Non-ASCII text is escaped byte by byte from its UTF-8 form, with upper-case hex digits.
  const Case cases[] = {
      {"", ""},
      {"AZaz09-._", "AZaz09-._"},
      {"a b", "a%20b"},
      {"&", "%26"},
      {"=", "%3D"},
      {"/", "%2F"},
      {"+", "%2B"},
      {"%", "%25"},
      {"%20", "%2520"},  // escapes are escaped again
      {"é", "%C3%A9"},
      {"中文", "%E4%B8%AD%E6%96%87"},
      {"😀", "%F0%9F%98%80"},
      {"\n\t", "%0A%09"},
      {":/?#[]@!$ &'()*+,;=\"<>%{}|\\^~`",
       "%3A%2F%3F%23%5B%5D%40%21%24%20%26%27%28%29%2A%2B%2C%3B%3D%22%3C%3E%25%7B%7D%7C%5C%5E%7E%60"},
      {"name=张三&age=20", "name%3D%E5%BC%A0%E4%B8%89%26age%3D20"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(urlEncode::encodeURL(c.text), c.want) << c.text;
    EXPECT_EQ(FileOperation::encodeURL(c.text), c.want) << c.text;
  }
  std::string all;
  // Every byte value from 1 to 255; the bytes from 0x80 up cannot stand alone in UTF-8, so
  // decoding the escaped whole must fail.
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(FileOperation::urlDecode(urlEncode::encodeURL(all)), std::nullopt);  // not UTF-8
  const std::string text = "a b&c=d+e%f/中文😀~";
  // Valid UTF-8 comes back unchanged from a round trip, including '+', '%' and '~'.
  EXPECT_EQ(FileOperation::urlDecode(urlEncode::encodeURL(text)), text);
}

// Both cases of hex digits decode, '+' is not turned into a space, and an escaped escape is undone
// only once.
TEST(UrlDecode, ReplacesEscapesAndRefusesBrokenOnes) {
  struct Case {
    const char* text;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"", ""},
      {"plain", "plain"},
      {"a%20b", "a b"},
      {"a+b", "a+b"},
      {"%e4%b8%ad%E6%96%87", "中文"},
      {"%2520", "%20"},
      {"100%", std::nullopt},
      {"%2", std::nullopt},
      {"%zz", std::nullopt},
      {"%C3", std::nullopt},  // half a character
      {"%FF", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(FileOperation::urlDecode(c.text), c.want) << c.text;
}

TEST(Hex, ColourComponentsComeFromTheBytes) {
  // The top byte is alpha and the next three are red, green and blue: 0xFF666666 is opaque, with
  // each colour component at 0x66/255.
  auto grey = Hex::colorWithHex(0xFF666666);
  EXPECT_TRUE(grey.isOpaque());
  EXPECT_DOUBLE_EQ(grey.r(), 0x66 / 255.0);
  EXPECT_DOUBLE_EQ(grey.g(), 0x66 / 255.0);
  EXPECT_DOUBLE_EQ(grey.b(), 0x66 / 255.0);
  // An alpha byte of zero gives a fully transparent colour.
  EXPECT_EQ(Hex::colorWithHex(0x00666666).a(), 0.0);
  auto rose = Hex::colorWithHex(0x99A79E9A);
  EXPECT_EQ(rose.alpha8(), 0x99);
  EXPECT_EQ(rose.red8(), 0xA7);
  EXPECT_EQ(rose.green8(), 0x9E);
  EXPECT_EQ(rose.blue8(), 0x9A);
}

TEST(KLConstants, RequestCodesAreTheirOwnNamesAndOneSharedInstance) {
  // There are 31 codes, the first and last as named, each constant equal to its own name, and no
  // two alike.
  EXPECT_EQ(kRequestCodes.size(), 31u);
  EXPECT_EQ(kRequestCodes.front(), "kCommentListNotification");
  EXPECT_EQ(kRequestCodes.back(), "kPrivateCheckNotification");
  EXPECT_STREQ(kShowNotification, "kShowNotification");
  EXPECT_STREQ(kReoportCommentNotification, "kReoportCommentNotification");
  EXPECT_STREQ(kDeleteSeletedPrivateMsgNotification, "kDeleteSeletedPrivateMsgNotification");
  for (std::size_t i = 0; i < kRequestCodes.size(); ++i) {
    for (std::size_t j = i + 1; j < kRequestCodes.size(); ++j) EXPECT_NE(kRequestCodes[i], kRequestCodes[j]);
  }
  // shared() gives the same non-null instance on every call.
  EXPECT_NE(KLConstants::shared(), nullptr);
  EXPECT_EQ(KLConstants::shared(), KLConstants::shared());
}

// True only when exactly one byte is read and it is 1, the value addSkipBackupAttributeToFile
// writes.
bool hasSkipMark(const std::string& path) {
  char value = 0;
  return ::getxattr(path.c_str(), FileOperation::kSkipBackupAttribute, &value, 1) == 1 && value == 1;
}

bool xattrsWork(const std::string& folder) {
  const std::string probe = folder + "/xattr-probe";
  // Probes with a throwaway file and a user-namespace attribute, then removes the file so the
  // folder is left as it was.
  std::ofstream(probe) << "x";
  bool ok = ::setxattr(probe.c_str(), "user.probe", "1", 1, 0) == 0;
  fs::remove(probe);
  return ok;
}

class FileOperationTest : public kltest::PlatformTest {};

// Every folder type builds Caches/<folder>/x.jpg, and types outside 0 to 4 give "".
TEST_F(FileOperationTest, PathsOfTheFoldersAndFiles) {
  const std::string caches = pf::AppHome::caches();
  const char* names[] = {"audio", "cache", "ImageCache", "Message", "fotRela"};
  for (int type = 0; type < 5; ++type) {
    EXPECT_EQ(FileOperation::getImagePath_folderType("x.jpg", type), caches + "/" + names[type] + "/x.jpg");
  }
  EXPECT_EQ(FileOperation::getImagePath_folderType("x.jpg", 5), "");
  EXPECT_EQ(FileOperation::getImagePath_folderType("x.jpg", -1), "");
  // Nothing in this test made fotRela, so its absence shows that building a path creates no
  // folder.
  EXPECT_FALSE(fs::exists(caches + "/fotRela"));  // creates nothing
  // Names from the server never reach outside the folder.
  for (const char* bad : {"../x", "a/b", "..", ".", ""}) {
    EXPECT_EQ(FileOperation::getImagePath_folderType(bad, FolderTypeImageCache), "") << bad;
  }
  EXPECT_EQ(FileOperation::getFilePath("uploadItem.plist"), pf::AppHome::documents() + "/uploadItem.plist");
  EXPECT_EQ(FileOperation::getFilePathOfCache("Message/abc"), caches + "/Message/abc");
  // Any ".." part is refused, while a subpath without one is allowed.
  EXPECT_EQ(FileOperation::getFilePathOfCache("../../etc/passwd"), "");
}

TEST_F(FileOperationTest, CreatesTheFiveFoldersAndMarksOnlyANewCacheFolder) {
  const std::string caches = pf::AppHome::caches();
  FileOperation::creatFolderForImage();
  for (const char* name : {"audio", "cache", "ImageCache", "Message", "fotRela"}) {
    EXPECT_TRUE(fs::is_directory(caches + "/" + name)) << name;
  }
  // Only the mark check depends on attributes; the folder checks above run everywhere.
  if (!xattrsWork(caches)) GTEST_SKIP() << "this file system keeps no extended attributes";
  EXPECT_TRUE(hasSkipMark(caches + "/cache"));
  for (const char* name : {"audio", "ImageCache", "Message", "fotRela"}) {
    EXPECT_FALSE(hasSkipMark(caches + "/" + name)) << name;
  }
}

// A "cache" folder that already exists keeps its contents and gets no mark.
TEST_F(FileOperationTest, AnExistingCacheFolderIsLeftAlone) {
  const std::string caches = pf::AppHome::caches();
  fs::create_directories(caches + "/cache");
  std::ofstream(caches + "/cache/kept.png") << "png";
  FileOperation::creatFolderForImage();
  EXPECT_TRUE(fs::exists(caches + "/cache/kept.png"));
  if (!xattrsWork(caches)) GTEST_SKIP() << "this file system keeps no extended attributes";
  EXPECT_FALSE(hasSkipMark(caches + "/cache"));
}

TEST_F(FileOperationTest, ClearAllCacheEmptiesTheFoldersAndKeepsThemUsable) {
  const std::string caches = pf::AppHome::caches();
  FileOperation::creatFolderForImage();
  // Sets up a loose file, a nested folder, a plain file where the fotRela folder belongs, and a
  // Documents file outside the caches.
  std::ofstream(caches + "/ImageCache/a.jpg") << "jpg";
  fs::create_directories(caches + "/Message/inner");
  std::ofstream(caches + "/Message/inner/b") << "b";
  fs::remove(caches + "/fotRela");
  std::ofstream(caches + "/fotRela") << "a file where a folder belongs";
  std::ofstream(pf::AppHome::documents() + "/uploadItem.plist") << "queue";

  // True because the fotRela file is replaced by a folder and every folder ends up empty.
  EXPECT_TRUE(FileOperation::clearAllCache());
  for (const char* name : {"audio", "cache", "ImageCache", "Message", "fotRela"}) {
    const std::string dir = caches + "/" + name;
    ASSERT_TRUE(fs::is_directory(dir)) << name;
    EXPECT_TRUE(fs::is_empty(dir)) << name;
  }
  EXPECT_TRUE(fs::exists(pf::AppHome::documents() + "/uploadItem.plist"));  // not a cache

  // Caches that cannot hold the folders again: the clearing says it failed.
  fs::remove_all(caches);
  // With Caches itself a file, no folder can be made, so the last check reports failure.
  std::ofstream(caches) << "a file where the caches folder belongs";
  EXPECT_FALSE(FileOperation::clearAllCache());
  // Removes the file again so later tests can have a Caches folder.
  fs::remove(caches);
}

// A kept file outlives the run and every clearing until it is released; only a file lying directly
// in a cache folder can be kept.
TEST_F(FileOperationTest, AKeptCacheFileOutlivesTheRunAndTheClearingsUntilReleased) {
  const std::string caches = pf::AppHome::caches();
  FileOperation::creatFolderForImage();
  const std::string photo = caches + "/ImageCache/private_802";
  std::ofstream(photo) << "jpg";
  FileOperation::keepCacheFile(photo);
  FileOperation::keepCacheFile(caches + "/ImageCache/./private_802");  // the same file, once
  fs::create_directories(caches + "/Message/inner");
  std::ofstream(caches + "/Message/inner/b") << "b";
  // Each of these is refused: a folder itself, a file one level too deep, a folder outside the
  // five, a path that climbs out, and the empty path.
  for (const std::string& other : {caches + "/ImageCache", caches + "/Message/inner/b", caches + "/elsewhere/x",
                                   caches + "/../documents/x", std::string()})
    FileOperation::keepCacheFile(other);
  pf::UserDefaults::resetStandard();  // read back from the file, as at the next launch
  // Only the photo survives the reload, given back as a full path.
  EXPECT_EQ(FileOperation::keptCacheFiles(), std::vector<std::string>{photo});

  EXPECT_TRUE(FileOperation::clearAllCache());
  EXPECT_TRUE(fs::exists(photo));
  // Unkept entries, nested ones included, are removed while the kept file stays.
  EXPECT_FALSE(fs::exists(caches + "/Message/inner"));
  EXPECT_TRUE(FileOperation::clearAllCache()) << "twice";
  EXPECT_TRUE(fs::exists(photo));

  FileOperation::releaseCacheFile(photo);
  // After release the list is empty, and the next clearing removes the photo.
  EXPECT_EQ(FileOperation::keptCacheFiles(), std::vector<std::string>{});
  EXPECT_TRUE(FileOperation::clearAllCache());
  EXPECT_FALSE(fs::exists(photo));
}

TEST_F(FileOperationTest, DeleteAndSizes) {
  const std::string file = FileOperation::getFilePath("f.bin");
  std::ofstream(file) << std::string(1234, 'x');
  // The size is the file's own byte count; a missing file gives 0.
  EXPECT_EQ(FileOperation::getFolderSize(file), 1234.0);
  EXPECT_EQ(FileOperation::getFolderSize(file + ".missing"), 0.0);
  EXPECT_TRUE(FileOperation::deleteFile(file));
  EXPECT_FALSE(fs::exists(file));
  // A second delete finds nothing there and returns false.
  EXPECT_FALSE(FileOperation::deleteFile(file));
  EXPECT_FALSE(FileOperation::deleteFile(""));
  // A nil digest names no cache file, so deleting "its" file cannot take the folder with it.
  FileOperation::creatFolderForImage();
  std::ofstream(pf::AppHome::caches() + "/ImageCache/kept.jpg") << "jpg";
  // MD5("") is "", so the path is "" and deleteFile refuses it instead of removing ImageCache.
  const std::string nilDigestPath = FileOperation::getImagePath_folderType(FileOperation::MD5(""), FolderTypeImageCache);
  EXPECT_FALSE(FileOperation::deleteFile(nilDigestPath));
  EXPECT_TRUE(fs::exists(pf::AppHome::caches() + "/ImageCache/kept.jpg"));
  EXPECT_GT(FileOperation::getTotalDiskSpaceInBytes(), 0.0);
  double free = FileOperation::freeSpaceSize();
  // freeSpaceSize truncates, so the value equals its own integer part.
  EXPECT_EQ(free, static_cast<double>(static_cast<long long>(free)));  // whole GiB
  EXPECT_LE(free, FileOperation::getTotalDiskSpaceInBytes());
}

TEST_F(FileOperationTest, DefaultStoreIsOnUntilTurnedOffAndPersists) {
  // With no DefaultStore stored, the switch reads as on.
  EXPECT_TRUE(FileOperation::getDefaultImageStore());
  FileOperation::setDefaultImageStore(false);
  EXPECT_FALSE(FileOperation::getDefaultImageStore());
  // After resetStandard the value comes from the stored file, so false must already have been
  // written out.
  pf::UserDefaults::resetStandard();  // read back from the file
  EXPECT_FALSE(FileOperation::getDefaultImageStore());
  EXPECT_TRUE(pf::UserDefaults::standard().has("DefaultStore"));
  FileOperation::setDefaultImageStore(true);
  EXPECT_TRUE(FileOperation::getDefaultImageStore());
}

TEST_F(FileOperationTest, UserDefaultsWrappersIgnoreNilArguments) {
  // The value survives resetStandard because the wrapper writes the defaults at once.
  FileOperation::setUserDefaults_forKey(pf::Value("v"), "k");
  pf::UserDefaults::resetStandard();
  EXPECT_EQ(FileOperation::getUserDefaultsForKey("k").asText(), "v");
  FileOperation::setUserDefaults_forKey(pf::Value(), "k");  // a nil object changes nothing
  EXPECT_EQ(FileOperation::getUserDefaultsForKey("k").asText(), "v");
  // An empty key writes nothing, and reading with an empty key returns null without asking the
  // defaults.
  FileOperation::setUserDefaults_forKey(pf::Value("w"), "");
  EXPECT_TRUE(FileOperation::getUserDefaultsForKey("").isNull());
  // An unknown key also reads as null.
  EXPECT_TRUE(FileOperation::getUserDefaultsForKey("absent").isNull());
}

}  // namespace
