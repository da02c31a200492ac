#ifndef LMCLIENTSETTINGS_H
#define LMCLIENTSETTINGS_H

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// The client's build settings that are never constants in code: the host of the publisher's
// service, the game's application id and secret key at that service, the two strings every
// request signature is made with, a CA file trusted besides the system's, the Twitter service's
// hosts and the application's consumer credentials there, the Facebook service's hosts and the
// application's id there, and the affiliate networks' click hosts. The build ships them in
// FILE_NAME in the bundle folder (a JSON object with the keys "service_host", "app_id",
// "secret_key", "signing_strings" (two strings), "extra_ca_file", "twitter_web_host",
// "twitter_api_host", "twitter_mobile_host", "twitter_consumer_key", "twitter_consumer_secret",
// "facebook_web_host", "facebook_api_host", "facebook_app_id" and "affiliate_click_hosts" (two
// host names), each optional); what the file leaves out keeps the built-in default, which reaches
// nobody. Each client is made with its settings (LumenClient), which it hands to its parts.
class LMClientSettings {
 public:
  static const char* const FILE_NAME;

  // A settings file that cannot be read ("Cannot read client settings file PATH: WHY") or is
  // damaged: larger than 1 MiB, no JSON object, or a value of the wrong form ("Damaged client
  // settings file PATH: WHAT"). The message names the file and the key, never a value: the file
  // holds secrets.
  class Damaged : public std::runtime_error {
   public:
    using std::runtime_error::runtime_error;
  };

  // The built-in defaults.
  LMClientSettings();
  // The defaults overridden by the file at path; a missing file keeps the defaults. A file that is
  // no regular file (opened without waiting on it), is larger than 1 MiB, or whose read fails (may
  // not be read, too many open files) throws Damaged.
  static LMClientSettings load(const std::string& path);

  // The settings of this run: the file the command line names (--client-settings), else the
  // bundle's; a damaged file is reported on the log and the defaults stand.
  static LMClientSettings configured();

  // A host name (letters, digits, dots and hyphens), optionally followed by ":" and a port from 1
  // to 65535.
  const std::string& serviceHost() const { return m_serviceHost; }
  void setServiceHost(const std::string& host);
  const std::string& appId() const { return m_appId; }
  void setAppId(const std::string& appId) { m_appId = appId; }
  const std::string& secretKey() const { return m_secretKey; }
  void setSecretKey(const std::string& secretKey) { m_secretKey = secretKey; }
  // The 11-character and the 6-character signing strings, in that order.
  const std::pair<std::string, std::string>& signingStrings() const { return m_signingStrings; }
  void setSigningStrings(std::pair<std::string, std::string> strings) {
    m_signingStrings = std::move(strings);
  }
  // A PEM file of CA certificates the client trusts besides the system's; empty for none.
  const std::string& extraCaFile() const { return m_extraCaFile; }
  void setExtraCaFile(const std::string& path) { m_extraCaFile = path; }

  // Whether a service host was set: without one the client reaches nobody.
  bool hasService() const;

  // "https://", the service host and "/lumen/": every page, post and signed address of the client
  // is this base followed by a path.
  std::string serviceBaseUrl() const;

  // Twitter: the web host of the token exchanges and the sign-in pages, the API host of status
  // updates, the mobile host of its sign-up page; each a host name with an optional ":port".
  const std::string& twitterWebHost() const { return m_twitterWebHost; }
  void setTwitterWebHost(const std::string& host);
  const std::string& twitterApiHost() const { return m_twitterApiHost; }
  void setTwitterApiHost(const std::string& host);
  const std::string& twitterMobileHost() const { return m_twitterMobileHost; }
  void setTwitterMobileHost(const std::string& host);
  const std::string& twitterConsumerKey() const { return m_twitterConsumerKey; }
  void setTwitterConsumerKey(const std::string& key) { m_twitterConsumerKey = key; }
  const std::string& twitterConsumerSecret() const { return m_twitterConsumerSecret; }
  void setTwitterConsumerSecret(const std::string& secret) { m_twitterConsumerSecret = secret; }

  // The affiliate networks' click hosts: a "lumen-http://" link to one of them is followed inside
  // the application instead of being handed to the desktop.
  const std::vector<std::string>& affiliateClickHosts() const { return m_affiliateClickHosts; }
  void setAffiliateClickHosts(std::vector<std::string> hosts);
  // Facebook: the web host of the log-in and the dialogs (whose cookies are the log-in's), the API
  // host of the graph and REST requests, each a host name with an optional ":port"; the
  // application's id there (also its dialogs' "api_key").
  const std::string& facebookWebHost() const { return m_facebookWebHost; }
  void setFacebookWebHost(const std::string& host);
  const std::string& facebookApiHost() const { return m_facebookApiHost; }
  void setFacebookApiHost(const std::string& host);
  const std::string& facebookAppId() const { return m_facebookAppId; }
  void setFacebookAppId(const std::string& appId) { m_facebookAppId = appId; }

 private:
  std::string m_serviceHost;
  std::string m_appId;
  std::string m_secretKey;
  std::pair<std::string, std::string> m_signingStrings;
  std::string m_extraCaFile;
  std::string m_twitterWebHost;
  std::string m_twitterApiHost;
  std::string m_twitterMobileHost;
  std::string m_twitterConsumerKey;
  std::string m_twitterConsumerSecret;
  std::vector<std::string> m_affiliateClickHosts;
  std::string m_facebookWebHost;
  std::string m_facebookApiHost;
  std::string m_facebookAppId;
};

#endif
