/*
 * Checks that client settings loaded from a JSON file override the defaults key by key, and that a
 * file which cannot be used is refused with a message that gives nothing of it away. Most tests
 * write a file with writeSettings and pass its path to load; expectRefused does the same for loads
 * that must throw and examines the message. Hosts set directly are held to similar rules but throw
 * invalid_argument instead. The last test goes through the application's options to the configured
 * settings, and has to restore the bundle directory and options it changes for the whole process.
 */
#include "LMClientSettings.h"

#include <HostTestSupport.h>
#include <host/Application.h>
#include <host/Paths.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

namespace {

// The stream is a temporary that closes at the end of its statement, so the text is written out
// before the path is returned and can be passed straight to load.
std::string writeSettings(const std::string& text) {
  const std::string path = hosttest::testFolder() + "/" + LMClientSettings::FILE_NAME;
  std::ofstream(path) << text;
  return path;
}

TEST(LMClientSettingsTest, DefaultsReachNobodyAndTheFileOverridesWhatItNames) {
  // The top-level domain .invalid is reserved and never resolves, so a client without settings
  // cannot reach a real server by accident.
  const LMClientSettings defaults;
  EXPECT_EQ("lumen.invalid", defaults.serviceHost());
  EXPECT_EQ("https://lumen.invalid/lumen/", defaults.serviceBaseUrl());

  // A file that does not exist is no error: load returns the defaults instead of throwing.
  const LMClientSettings missing = LMClientSettings::load(hosttest::testFolder() + "/absent.json");
  EXPECT_EQ(defaults.serviceHost(), missing.serviceHost());

  const LMClientSettings read =
      LMClientSettings::load(writeSettings(R"({"service_host": "svc.example-1.test", "secret_key": "k3y"})"));
  EXPECT_EQ("https://svc.example-1.test/lumen/", read.serviceBaseUrl());
  // A key the file leaves out keeps its default, here an empty string, even though other keys were
  // read.
  EXPECT_EQ("", read.appId());
  EXPECT_EQ("k3y", read.secretKey());
  EXPECT_EQ(std::make_pair(std::string(), std::string()), read.signingStrings());
  EXPECT_EQ("", read.extraCaFile());

  const LMClientSettings full = LMClientSettings::load(writeSettings(
      R"({"service_host": "127.0.0.1:8443", "signing_strings": ["elevenchars", "sixchr"], "extra_ca_file": "/x/ca.pem"})"));
  // The host's port is carried into the base URL unchanged, between the fixed scheme and the fixed
  // path.
  EXPECT_EQ("https://127.0.0.1:8443/lumen/", full.serviceBaseUrl());
  EXPECT_EQ(std::make_pair(std::string("elevenchars"), std::string("sixchr")), full.signingStrings());
  EXPECT_EQ("/x/ca.pem", full.extraCaFile());
  // These settings came from the first file, which names no Twitter host, so they show the default
  // that the next file overrides.
  EXPECT_EQ("twitter.invalid", read.twitterWebHost());

  const LMClientSettings twitter = LMClientSettings::load(writeSettings(
      R"({"twitter_web_host": "web.test", "twitter_api_host": "127.0.0.1:8443", "twitter_consumer_key": "ck",
          "twitter_consumer_secret": "cs"})"));
  EXPECT_EQ("web.test", twitter.twitterWebHost());
  EXPECT_EQ("127.0.0.1:8443", twitter.twitterApiHost());
  // The three Twitter hosts are independent: naming two of them leaves the third at its default.
  EXPECT_EQ("twitter.invalid", twitter.twitterMobileHost());
  EXPECT_EQ("ck", twitter.twitterConsumerKey());
  EXPECT_EQ("cs", twitter.twitterConsumerSecret());

  // Two hosts are there by default, and a list in the file replaces both rather than adding to
  // them.
  EXPECT_EQ(2u, read.affiliateClickHosts().size());
  const LMClientSettings affiliates =
      LMClientSettings::load(writeSettings(R"({"affiliate_click_hosts": ["click.test", "go.test"]})"));
  EXPECT_EQ((std::vector<std::string>{"click.test", "go.test"}), affiliates.affiliateClickHosts());
  const LMClientSettings facebook = LMClientSettings::load(
      writeSettings(R"({"facebook_web_host": "www.fb.test", "facebook_app_id": "100000000042"})"));
  EXPECT_EQ("www.fb.test", facebook.facebookWebHost());
  EXPECT_EQ("facebook.invalid", facebook.facebookApiHost());
  // The id is all digits but is kept as a string. The same id written as a JSON number is refused
  // in the damage cases below.
  EXPECT_EQ("100000000042", facebook.facebookAppId());
  EXPECT_EQ("", read.facebookAppId());
}

TEST(LMClientSettingsTest, ServiceHostTakesAPortFromOneTo65535) {
  LMClientSettings settings;
  for (const char* host : {"svc.test:1", "127.0.0.1:8443", "svc:65535"}) {
    EXPECT_NO_THROW(settings.setServiceHost(host)) << host;
    EXPECT_EQ(host, settings.serviceHost());
  }
  // The port must be plain decimal without a leading zero, so 08 is refused although its value is
  // in range. 65536 is the first number too large, and a colon needs both a host before it and a
  // port after it.
  for (const char* host : {"svc:0", "svc:65536", "svc:", "svc:08", "svc:1:2", ":80", "svc:8a", "svc:99999",
                           "svc:-1", "a b", "svc/x:80"})
    EXPECT_THROW(settings.setServiceHost(host), std::invalid_argument) << host;
  // A refused host leaves the setting untouched, so the last accepted value of the first loop is
  // still there.
  EXPECT_EQ("svc:65535", settings.serviceHost());
}

// One exception type serves both failures, so this opening is what tells bad contents from a file
// that could not be read. Each ends in a space because the path follows directly.
const char* const DAMAGED = "Damaged client settings file ";
const char* const UNREADABLE = "Cannot read client settings file ";

// Loading path fails with "<kind>path: ...reason...", without the file's values.
void expectRefused(const std::string& path, const char* kind, const std::string& reason) {
  try {
    LMClientSettings::load(path);
    // Reached only when load returns normally; without it, a file wrongly accepted would pass
    // unnoticed.
    ADD_FAILURE() << "no error";
  } catch (const LMClientSettings::Damaged& error) {
    const std::string message = error.what();
    // Finding the text at position 0 means the message begins with it, so the kind and the path
    // must come first and the reason after them.
    EXPECT_EQ(0u, message.find(kind + path + ": ")) << message;
    EXPECT_NE(std::string::npos, message.find(reason)) << message;
    EXPECT_EQ(std::string::npos, message.find("s3cr3t")) << message;
  }
}

// The messages name the file and the key but never quote the file: it holds the secret.
TEST(LMClientSettingsTest, DamagedFilesAreReportedWithoutTheirValues) {
  // Byte positions count from 1. The first text is 25 bytes long and breaks off, so the error is
  // at byte 26, just past its end. In the fourth, 20 bytes come before the stray 0xff, which makes
  // it byte 21. Where a value is at fault, the secret is often put in that very value, so a
  // message quoting it would be caught.
  const struct {
    std::string text;
    const char* reason;
  } cases[] = {
      {R"({"secret_key": "s3cr3t", )", "not well-formed JSON (byte 26)"},
      {std::string(300, '[') + R"("s3cr3t")" + std::string(300, ']'), "nested deeper than 256"},
      {R"({"secret_key": "s3cr3t", "n": 1e400})", "a number too large for a double (byte 35)"},
      {std::string(R"({"secret_key": "s3cr)") + '\xff' + R"(3t"})", "not UTF-8 (byte 21)"},
      {R"(["s3cr3t"])", "not a JSON object"},
      {R"({"secret_key": 53})", "secret_key is not a string"},
      {R"({"app_id": ["s3cr3t"]})", "app_id is not a string"},
      {R"({"service_host": "s3cr3t/evil?"})", "service_host is not a host name"},
      {R"({"service_host": ""})", "service_host is not a host name"},
      {R"({"service_host": "s3cr3t:0"})", "service_host is not a host name"},
      {R"({"signing_strings": "s3cr3t"})", "signing_strings is not two strings"},
      {R"({"signing_strings": ["s3cr3t"]})", "signing_strings is not two strings"},
      {R"({"signing_strings": ["s3cr3t", 6]})", "signing_strings is not two strings"},
      {R"({"extra_ca_file": 1})", "extra_ca_file is not a string"},
      {R"({"twitter_consumer_secret": 1})", "twitter_consumer_secret is not a string"},
      {R"({"twitter_web_host": "s3cr3t:"})", "twitter_web_host is not a host name"},
      {R"({"twitter_api_host": "s3cr3t:80/x"})", "twitter_api_host is not a host name"},
      {R"({"twitter_mobile_host": "s3cr3t@evil"})", "twitter_mobile_host is not a host name"},
      {R"({"affiliate_click_hosts": ["s3cr3t"]})", "affiliate_click_hosts is not two host names"},
      {R"({"affiliate_click_hosts": ["s3cr3t/x", "go.test"]})",
       "affiliate_click_hosts is not two host names"},
      {R"({"facebook_web_host": "s3cr3t/x"})", "facebook_web_host is not a host name"},
      {R"({"facebook_api_host": "s3cr3t:"})", "facebook_api_host is not a host name"},
      {R"({"facebook_app_id": 100000000042})", "facebook_app_id is not a string"},
  };
  // Neither a FIFO, which would hold the start up, nor a file too large is read.
  const std::string tooLarge = R"({"app_id": "s3cr3t", "padding": ")" + std::string(1 << 20, ' ') + "\"}";
  const struct {
    std::string text;
    const char* kind;
    const char* reason;
  } unread[] = {{"", DAMAGED, "not a regular file"}, {tooLarge, DAMAGED, "larger than 1048576 bytes"}};
  for (const auto& damaged : unread) {
    SCOPED_TRACE(damaged.reason);
    const std::string path = hosttest::testFolder() + "/" + LMClientSettings::FILE_NAME;
    // An empty text stands for the FIFO. Opening one for reading normally blocks until a writer
    // comes, so a load that did so would hang here instead of failing.
    if (damaged.text.empty())
      mkfifo(path.c_str(), 0600);
    else
      std::ofstream(path) << damaged.text;
    expectRefused(path, damaged.kind, damaged.reason);
  }
  for (const auto& damaged : cases) {
    SCOPED_TRACE(damaged.text);
    expectRefused(writeSettings(damaged.text), DAMAGED, damaged.reason);
  }
}

// A file the user may not read is said to be that, not damaged. Loaded in a child process that is
// not root (who may read anything), whose message comes back through a pipe.
TEST(LMClientSettingsTest, AFileThatMayNotBeReadIsNotCalledDamaged) {
  const std::string path = writeSettings(R"({"secret_key": "s3cr3t"})");
  ASSERT_EQ(0, chmod(path.c_str(), 0));
  // An exception cannot cross from the child to this process, so the child catches it and sends
  // back its text, or "no error" if the load went through.
  const std::optional<std::string> message = hosttest::answerAsUser(hosttest::unprivilegedUser(), [&] {
    try {
      LMClientSettings::load(path);
      return std::string("no error");
    } catch (const LMClientSettings::Damaged& error) {
      return std::string(error.what());
    }
  });
  // No answer means the user could not be changed. This has to come before the message is
  // dereferenced below.
  if (!message) GTEST_SKIP() << "root cannot become another user here";
  EXPECT_EQ(std::string(UNREADABLE) + path + ": Permission denied", *message);
}

TEST(LMClientSettingsTest, SettersRefuseWhatIsNoHost) {
  LMClientSettings settings;
  EXPECT_THROW(settings.setServiceHost("a b"), std::invalid_argument);
  // The Twitter setter applies the host check too: a host followed by a path is refused, not cut
  // short.
  EXPECT_THROW(settings.setTwitterApiHost("evil.test/path"), std::invalid_argument);
}

// The run's settings are the file the command line names, else the bundle's; a damaged one leaves
// the defaults.
TEST(LMClientSettingsTest, TheRunsSettingsAreTheNamedFileElseTheBundles) {
  // Kept so that the process-wide bundle directory can be put back at the end.
  const std::string bundle = host::Paths::bundleDirectory();
  const std::string folder = hosttest::testFolder();
  host::Paths::setBundleDirectory(folder);
  std::ofstream(folder + "/" + LMClientSettings::FILE_NAME) << R"({"service_host": "bundled.test"})";
  std::ofstream(folder + "/named.json") << R"({"service_host": "named.test"})";
  std::ofstream(folder + "/damaged.json") << "{";
  // The damaged case is the telling one: although the bundle holds a good file, the result is
  // lumen.invalid and not bundled.test. A named file that fails does not fall back to the
  // bundle's.
  const struct {
    std::string named;
    std::string serviceHost;
  } cases[] = {{"", "bundled.test"},
               {folder + "/named.json", "named.test"},
               {folder + "/damaged.json", "lumen.invalid"}};
  for (const auto& c : cases) {
    host::Options options;
    options.clientSettingsFile = c.named;
    // Options are applied again for each case within one process, so configured() has to follow
    // the latest ones and not keep what it first loaded.
    host::Application::shared().applyOptions(options);
    EXPECT_EQ(c.serviceHost, LMClientSettings::configured().serviceHost()) << c.named;
  }
  // Empty options drop the named file, so later tests do not go on using the damaged one.
  host::Application::shared().applyOptions(host::Options());
  host::Paths::setBundleDirectory(bundle);
}

}  // namespace
