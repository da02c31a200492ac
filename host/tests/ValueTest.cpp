#include <host/Value.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using host::Array;
using host::Date;
using host::Dictionary;
using host::Value;

TEST(ValueTest, ReadsNumbersAndStringsAsThePlatformsObjectsDo) {
  struct Case {
    Value value;
    int64_t integer;
    double real;
    bool flag;
    std::string text;
  };
  const Case cases[] = {
      {Value(42), 42, 42.0, true, "42"},
      {Value(2.5), 2, 2.5, true, "2.5"},
      {Value(true), 1, 1.0, true, "1"},
      {Value(0.0), 0, 0.0, false, "0"},
      {Value(1e300), 0, 1e300, true, "1e+300"},
      {Value("12"), 0, 0.0, false, "12"},  // strings do not turn into numbers
      {Value(), 0, 0.0, false, ""},
      {Value(Date{5}), 0, 0.0, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.value.integerValue(), c.integer);
    EXPECT_DOUBLE_EQ(c.value.doubleValue(), c.real);
    EXPECT_EQ(c.value.boolValue(), c.flag);
    EXPECT_EQ(c.value.stringValue(), c.text);
  }
}

TEST(ValueTest, NestsAndComparesByContent) {
  Value tree = Dictionary{{"list", Array{1, "two", Dictionary{{"three", 3.0}}}}, {"bytes", host::Data{1, 2}}};
  Value copy = tree;
  EXPECT_EQ(copy, tree);
  (*copy.dictionary())["list"].array()->push_back(false);  // deep copy: the original keeps its list
  EXPECT_NE(copy, tree);
  EXPECT_EQ(tree["list"].array()->size(), 3u);
  EXPECT_EQ((*tree["list"].array())[2]["three"].doubleValue(), 3.0);
  EXPECT_TRUE(tree["missing"].isNull());
  EXPECT_TRUE(tree["list"]["not a dictionary"].isNull());
  EXPECT_NE(Value(1), Value(1.0));  // integer and real stay apart, as the archive keeps them
}

// Small dictionaries are searched otherwise than large ones: each finds every key it holds, and
// no other, at any size.
TEST(ValueTest, LooksUpKeysInDictionariesOfEverySize) {
  Dictionary keys;
  for (int size = 0; size <= 8; ++size) {
    SCOPED_TRACE(size);
    for (int key = 0; key < size; ++key)
      EXPECT_EQ(Value::lookup(keys, "k" + std::to_string(key)), Value(key));
    for (const char* missing : {"", "k", "k9", "j0", "k00"})
      EXPECT_TRUE(Value::lookup(keys, missing).isNull());
    keys.emplace("k" + std::to_string(size), size);
  }
}

TEST(ValueTest, ObjectReferencesCompareByIdentityAndMayShareOwnership) {
  auto shared = std::make_shared<std::string>("view");
  Value owning{host::ObjectRef(shared)};
  std::weak_ptr<std::string> watch = shared;
  shared.reset();
  ASSERT_NE(owning.object<std::string>(), nullptr);  // the value keeps it alive
  EXPECT_EQ(*owning.object<std::string>(), "view");
  EXPECT_EQ(owning, Value(owning));
  owning = Value();
  EXPECT_TRUE(watch.expired());

  std::string a = "x", b = "x";
  EXPECT_NE(Value::object(&a), Value::object(&b));
}

}  // namespace
