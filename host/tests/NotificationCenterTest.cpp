/*
 * Registers handlers with a NotificationCenter and checks which of them a post reaches, and in
 * what order. A registration is made of an observer's address, a name and a sender, where an empty
 * name or a null sender matches everything; removal uses the same three. Direct posts deliver
 * before they return, while postOnMain leaves delivery to the main loop.
 */
#include <host/NotificationCenter.h>
#include <host/RunLoop.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

using host::Dictionary;
using host::Notification;
using host::NotificationCenter;
using host::Value;

// Records which observer saw which notification, as "observer:name" words.
struct Recorder {
  std::string log;
  // The handler copies the observer's name but points back to this recorder, so it must not be
  // called once the recorder is gone.
  NotificationCenter::Handler handler(const std::string& observer) {
    return [this, observer](const Notification& n) { log += observer + ":" + n.name + " "; };
  }
};

TEST(NotificationCenterTest, FiltersByNameAndSenderAndDeliversInRegistrationOrder) {
  NotificationCenter center;
  Recorder seen;
  // Only the addresses of these matter, as identities of observers and senders; the values are not
  // read.
  int a = 0, b = 0, c = 0, d = 0, sender = 0, otherSender = 0;
  center.addObserver(&a, "ping", nullptr, seen.handler("a"));
  center.addObserver(&b, "", &sender, seen.handler("b"));  // every name of one sender
  center.addObserver(&c, "ping", &otherSender, seen.handler("c"));
  center.addObserver(&d, "", nullptr, seen.handler("d"));  // everything

  // The third observer wants the same name but from another sender, so it is passed over.
  center.post("ping", &sender);
  EXPECT_EQ(seen.log, "a:ping b:ping d:ping ");
  seen.log.clear();
  center.post("pong", &otherSender);
  EXPECT_EQ(seen.log, "d:pong ");
  seen.log.clear();
  // Without a sender, only registrations that ask for none can match, which leaves out both the
  // second and the third.
  center.post("ping");
  EXPECT_EQ(seen.log, "a:ping d:ping ");
}

TEST(NotificationCenterTest, CarriesUserInfoWithObjectReferences) {
  NotificationCenter center;
  struct View {
    int tag = 7;
  } view;
  Dictionary received;
  int observer = 0;
  // The handler keeps its own copy of the user info, which can be read after the post has
  // returned.
  center.addObserver(&observer, "tablelink", nullptr, [&](const Notification& n) { received = n.userInfo; });
  center.post("tablelink", nullptr, {{"url", "page.cuid"}, {"view", Value::object(&view)}, {"row", 3}});

  EXPECT_EQ(received["url"].stringValue(), "page.cuid");
  EXPECT_EQ(received["row"].integerValue(), 3);
  // The value holds the object's address along with its type: the right type gives the pointer
  // back, another one gives null.
  ASSERT_NE(received["view"].object<View>(), nullptr);
  EXPECT_EQ(received["view"].object<View>()->tag, 7);
  EXPECT_EQ(received["view"].object<int>(), nullptr);  // asked as the wrong type
}

TEST(NotificationCenterTest, RemovesAllOrByNameAndSender) {
  NotificationCenter center;
  Recorder seen;
  int a = 0, b = 0, sender = 0;
  center.addObserver(&a, "x", nullptr, seen.handler("a"));
  center.addObserver(&a, "y", nullptr, seen.handler("a"));
  center.addObserver(&a, "z", &sender, seen.handler("a"));
  center.addObserver(&b, "x", nullptr, seen.handler("b"));

  center.removeObserver(&a, "x", nullptr);
  center.removeObserver(&a, "", &b);  // no registration of a has sender b: nothing goes
  for (const char* name : {"x", "y", "z"}) center.post(name, &sender);
  // The order follows the three posts. The observer's registration for z survives and matches, as
  // the posts carry its sender.
  EXPECT_EQ(seen.log, "b:x a:y a:z ");

  seen.log.clear();
  center.removeObserver(&a);
  for (const char* name : {"x", "y", "z"}) center.post(name, &sender);
  EXPECT_EQ(seen.log, "b:x ");
}

TEST(NotificationCenterTest, ObserversMayChangeRegistrationsDuringDelivery) {
  NotificationCenter center;
  Recorder seen;
  int first = 0, second = 0, third = 0, late = 0;
  // The handler still uses its captures after removing its own registration, so the center has to
  // keep a running handler alive until it returns.
  center.addObserver(&first, "n", nullptr, [&](const Notification& n) {
    seen.log += "first ";
    center.removeObserver(&first);   // itself
    center.removeObserver(&second);  // one not yet called
    center.addObserver(&late, "n", nullptr, seen.handler("late"));
    (void)n;
  });
  center.addObserver(&second, "n", nullptr, seen.handler("second"));
  center.addObserver(&third, "n", nullptr, seen.handler("third"));

  center.post("n");
  EXPECT_EQ(seen.log, "first third:n ");  // the late one sees the next post only
  seen.log.clear();
  center.post("n");
  EXPECT_EQ(seen.log, "third:n late:n ");
}

TEST(NotificationCenterTest, PostOnMainDeliversOnTheMainLoopsThread) {
  host::RunLoop& main = host::RunLoop::main();
  // The loop must belong to this thread, or running it here and comparing thread ids would prove
  // nothing.
  ASSERT_TRUE(main.isOwnerThread());
  NotificationCenter center;
  int observer = 0;
  std::thread::id deliveredOn;
  center.addObserver(&observer, "done", nullptr,
                     [&](const Notification&) { deliveredOn = std::this_thread::get_id(); });

  // Joining first makes sure that the post is already queued when the next line looks, and that no
  // other thread is touching deliveredOn. A default thread id stands for no delivery.
  std::thread([&] { center.postOnMain({"done", nullptr, {}}); }).join();
  EXPECT_EQ(deliveredOn, std::thread::id());  // not before the loop's turn
  main.runPending();
  EXPECT_EQ(deliveredOn, std::this_thread::get_id());
}

TEST(NotificationCenterTest, APostQueuedByACenterThatWentAwayIsDropped) {
  int delivered = 0;
  {
    NotificationCenter center;
    int observer = 0;
    center.addObserver(&observer, "", nullptr, [&](const Notification&) { ++delivered; });
    // The post is still queued when the block ends and takes both center and observer with it;
    // running it later must not touch either.
    center.postOnMain({"late", nullptr, {}});
  }
  host::RunLoop::main().runPending();
  EXPECT_EQ(delivered, 0);
}

}  // namespace
