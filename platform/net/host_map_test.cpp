#include "platform/net/host_map.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace pf::net {
namespace {

using namespace std::string_literals;

class HostMapTest : public ::testing::Test {
 protected:
  void SetUp() override { HostMap::shared().clear(); }
  void TearDown() override { HostMap::shared().clear(); }
  HostMap& map = HostMap::shared();
};

TEST_F(HostMapTest, LoadsTheEnvironmentFormatAndPrefersTheClosestMatch) {
  EXPECT_TRUE(map.load("api.kalimora.test=127.0.0.1:9001, img.kalimora.test:8080=127.0.0.2:9002,"
                       "*=127.0.0.1:9000"));
  struct Case {
    const char* host;
    int port;
    const char* expected;
  } cases[] = {
      {"api.kalimora.test", 80, "127.0.0.1:9001"},
      {"API.Kalimora.TEST", 443, "127.0.0.1:9001"},  // any port, any case
      {"img.kalimora.test", 8080, "127.0.0.2:9002"},
      {"img.kalimora.test", 80, "127.0.0.1:9000"},  // only port 8080 is mapped on its own
      {"elsewhere.test", 80, "127.0.0.1:9000"},
  };
  for (const auto& c : cases) {
    auto got = map.resolve(c.host, c.port);
    ASSERT_TRUE(got) << c.host;
    EXPECT_EQ(*got, c.expected) << c.host << ":" << c.port;
  }
}

TEST_F(HostMapTest, ReadsKalimoraHostsFromTheEnvironment) {
  ::setenv("KALIMORA_HOSTS", "*=127.0.0.1:9100,api.kalimora.test=127.0.0.1:9101", 1);
  EXPECT_TRUE(map.loadFromEnvironment());
  ::unsetenv("KALIMORA_HOSTS");
  EXPECT_EQ(map.resolve("api.kalimora.test", 80).value_or(""), "127.0.0.1:9101");
  EXPECT_EQ(map.resolve("img.kalimora.test", 80).value_or(""), "127.0.0.1:9100");
}

TEST_F(HostMapTest, RefusesTargetsOffThisMachineAndKeepsTheGoodEntries) {
  EXPECT_FALSE(map.load("a.test=10.0.0.1:80,b.test=127.0.0.1:81,c.test,=127.0.0.1:1,d.test=8.8.8.8"));
  EXPECT_FALSE(map.resolve("a.test", 80));
  EXPECT_FALSE(map.resolve("d.test", 80));
  EXPECT_EQ(map.resolve("b.test", 80).value_or(""), "127.0.0.1:81");
  EXPECT_FALSE(map.map("e.test", 0, "example.org:80"));
  EXPECT_TRUE(map.map("e.test", 0, "localhost"));  // no port: the request's own
  EXPECT_EQ(map.resolve("e.test", 8443).value_or(""), "localhost:8443");
  EXPECT_TRUE(map.map("f.test", 0, "[::1]:90"));
  EXPECT_EQ(map.resolve("f.test", 1).value_or(""), "[::1]:90");
  // Host names that would break out of their place in a connect-to entry, and name a target
  // off this machine there, are refused. A NUL ends an IPv6 literal for the address parser but
  // not for the entry.
  for (const std::string& host : {"x]:80:8.8.8.8"s, "a:80:8.8.8.8:80:"s, "sp ace.test"s, "x,y"s,
                                  "::\0]:80:8.8.8.8"s, "::1\0"s}) {
    EXPECT_FALSE(map.map(host, 0, "127.0.0.1:1")) << host;
  }
  EXPECT_FALSE(map.load("::\0]:8.8.8.8:1=127.0.0.1:1"s));
  EXPECT_TRUE(map.map("fe80::1", 0, "127.0.0.1:1"));  // an IPv6 literal is a host
  EXPECT_TRUE(map.map("::FFFF:127.0.0.1", 0, "127.0.0.1:1"));
  for (const auto& entry : map.connectToEntries()) EXPECT_EQ(entry.find("8.8.8.8"), std::string::npos) << entry;
}

TEST_F(HostMapTest, ConnectToEntriesPutTheCatchAllLast) {
  map.mapAll("127.0.0.1:7000");
  map.map("a.test", 0, "127.0.0.1:7001");
  map.map("a.test", 8080, "127.0.0.1:7002");
  auto entries = map.connectToEntries();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0], "a.test:8080:127.0.0.1:7002");
  EXPECT_EQ(entries[1], "a.test::127.0.0.1:7001");
  EXPECT_EQ(entries[2], "::127.0.0.1:7000");
  map.unmap("a.test", 0);
  EXPECT_EQ(map.connectToEntries().size(), 2u);
}

TEST_F(HostMapTest, LoopbackLiterals) {
  for (const char* h : {"127.0.0.1", "127.1.2.3", "localhost", "::1", "[::1]"}) EXPECT_TRUE(HostMap::isLoopbackHost(h)) << h;
  // Names that only look like one go to a name lookup, which may answer anything.
  for (const std::string& h : {"128.0.0.1"s, "127.0.0.1.example"s, "10.0.0.1"s, "localhost.example"s, ""s, "127..."s,
                               "127.0.0.999"s, "127.0.0.08"s, "127.0.0.1\0"s})
    EXPECT_FALSE(HostMap::isLoopbackHost(h)) << h;
}

}  // namespace
}  // namespace pf::net
