// The test support that permission tests stand on: work run as a user whom permissions stop.
#include "HostTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Whether this process may open path for reading.
bool mayRead(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  close(fd);
  return true;
}

// This process's supplementary groups are groups for the scope; the ones it had after it.
class SupplementaryGroups {
 public:
  explicit SupplementaryGroups(const std::vector<gid_t>& groups) : m_saved(size_t(getgroups(0, nullptr))) {
    m_saved.resize(size_t(getgroups(int(m_saved.size()), m_saved.data())));
    m_set = setgroups(groups.size(), groups.data()) == 0;
  }
  ~SupplementaryGroups() { setgroups(m_saved.size(), m_saved.data()); }
  bool set() const { return m_set; }

 private:
  std::vector<gid_t> m_saved;
  bool m_set = false;
};

// The work meets what its user meets and nothing of root's, its groups included (root here holds
// root's group among its supplementary ones, as a root login often does): a file that others may
// read opens, one that only root's group may read does not.
TEST(HostTestSupportTest, AnswerAsUserRunsTheWorkAsThatUserAlone) {
  if (geteuid() != 0) GTEST_SKIP() << "only root runs work as another user";
  const SupplementaryGroups rootsGroups({0});
  if (!rootsGroups.set()) GTEST_SKIP() << "root cannot change its groups here";
  const uid_t user = hosttest::unprivilegedUser();
  const hosttest::UserFolder folder(user);
  ASSERT_FALSE(folder.path().empty());
  const std::string othersFile = folder.path() + "/others-may-read";
  const std::string rootGroupFile = folder.path() + "/root-group-may-read";
  for (const auto& [file, mode] : {std::make_pair(othersFile, 0004), std::make_pair(rootGroupFile, 0040)}) {
    std::ofstream(file) << "text";
    ASSERT_EQ(0, chown(file.c_str(), 0, 0));
    ASSERT_EQ(0, chmod(file.c_str(), mode_t(mode)));
  }
  const std::optional<std::string> answer = hosttest::answerAsUser(user, [&] {
    return "user " + std::to_string(getuid()) + "/" + std::to_string(geteuid()) + ", root's group " +
           (getgid() == 0 || getegid() == 0 ? "kept" : "dropped") + ", other groups " +
           std::to_string(getgroups(0, nullptr)) + ", others' file " +
           (mayRead(othersFile) ? "read" : "closed") + ", root group's file " +
           (mayRead(rootGroupFile) ? "read" : "closed");
  });
  if (!answer) GTEST_SKIP() << "root cannot become another user here";
  const std::string id = std::to_string(user);
  EXPECT_EQ("user " + id + "/" + id +
                ", root's group dropped, other groups 0, others' file read, root group's file closed",
            *answer);
}

// A child that ends without an answer, throws or hangs is named in the answer, and is gone when the
// answer comes: the one that hangs is ended once its limit has passed.
TEST(HostTestSupportTest, AChildWithoutAnAnswerIsReportedAndEnded) {
  const struct {
    const char* name;
    void (*work)();
    std::chrono::seconds limit;
    std::string note;
  } cases[] = {
      {"crashes", [] { raise(SIGKILL); }, hosttest::CHILD_ANSWER_LIMIT, "(the child gave no answer)"},
      {"throws", [] { throw std::runtime_error("broken"); }, hosttest::CHILD_ANSWER_LIMIT,
       "(the work threw: broken)"},
      {"hangs",
       [] {
         for (;;) pause();
       },
       std::chrono::seconds(1), "(the child gave no answer within 1 s; killed)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The child tells its number through a pipe of its own before the work.
    int pidPipe[2];
    ASSERT_EQ(0, pipe(pidPipe));
    const std::optional<std::string> answer = hosttest::answerAsUser(
        hosttest::unprivilegedUser(),
        [&] {
          const pid_t self = getpid();
          if (write(pidPipe[1], &self, sizeof self) != ssize_t(sizeof self)) return std::string("no number");
          c.work();
          return std::string("answered");
        },
        c.limit);
    close(pidPipe[1]);
    pid_t child = 0;
    const ssize_t got = read(pidPipe[0], &child, sizeof child);
    close(pidPipe[0]);
    if (!answer) GTEST_SKIP() << "root cannot become another user here";
    EXPECT_EQ(c.note, *answer);
    ASSERT_EQ(ssize_t(sizeof child), got);
    EXPECT_EQ(-1, kill(child, 0));
    EXPECT_EQ(ESRCH, errno);
  }
}

}  // namespace
