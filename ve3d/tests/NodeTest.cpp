#include <hgr/Camera.h>
#include <hgr/Node.h>
#include <hgr/Visual.h>
#include <lang/Ptr.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using hgr::Node;
using lang::Ptr;

// A node that reports its destruction.
class TrackedNode : public Node {
 public:
  TrackedNode(const char* name, bool* destroyed) : m_destroyed(destroyed) {
    setName(name);
    *m_destroyed = false;
  }
  ~TrackedNode() override { *m_destroyed = true; }

 private:
  bool* m_destroyed;
};

// A visual with no copy of its own, as every visual class is until it overrides clone().
class PlainVisual : public hgr::Visual {
 public:
  void render(gr::Context*, hgr::Camera*, int) override {}
  void getShaders(lang::Array<gr::Shader*>&) override {}
  void computeBound() override {}
};

Node* makeNode(const char* name) {
  Node* node = new Node;
  node->setName(name);
  return node;
}

// Names of the children from first to last, checking every back link on the way.
std::string childNames(const Node* parent) {
  std::string names;
  const Node* previous = nullptr;
  for (const Node* child = parent->firstChild(); child; child = child->nextSibling()) {
    EXPECT_EQ(child->parent(), parent);
    EXPECT_EQ(child->previousSibling(), previous);
    names += child->name().c_str();
    previous = child;
  }
  return names;
}

// A parent with children a, b, c in that order.
Ptr<Node> parentOfABC() {
  Ptr<Node> parent = makeNode("p");
  for (const char* name : {"c", "b", "a"}) makeNode(name)->linkTo(parent);
  return parent;
}

Node* childNamed(const Node* parent, const char* name) {
  for (Node* child = parent->firstChild(); child; child = child->nextSibling()) {
    if (child->name() == name) return child;
  }
  return nullptr;
}

TEST(NodeTest, NewNodeIsAnEnabledUnlinkedPlainNode) {
  Ptr<Node> node = new Node;
  EXPECT_TRUE(node->enabled());
  EXPECT_EQ(node->classId(), Node::CLASSID_NODE);
  EXPECT_EQ(node->parent(), nullptr);
  EXPECT_EQ(node->firstChild(), nullptr);
  EXPECT_EQ(node->name(), "");
  EXPECT_EQ(node->transform().getColumn(0), math::float3(1, 0, 0));
  EXPECT_EQ(node->transform().getColumn(2), math::float3(0, 0, 1));
  EXPECT_EQ(node->transform().translation(), math::float3(0, 0, 0));
}

TEST(NodeTest, LinkingPutsEachNodeInFrontOfItsSiblings) {
  Ptr<Node> parent = parentOfABC();
  EXPECT_EQ(childNames(parent), "abc");
}

TEST(NodeTest, LinkingElsewhereMovesTheNodeAndKeepsOldSiblingsLinked) {
  Ptr<Node> parent = parentOfABC();
  Ptr<Node> other = makeNode("o");
  makeNode("x")->linkTo(other);
  childNamed(parent, "b")->linkTo(other);
  EXPECT_EQ(childNames(parent), "ac");
  EXPECT_EQ(childNames(other), "bx");
}

TEST(NodeTest, UnlinkKeepsTheRemainingChildrenInOrder) {
  for (auto [removed, remaining] :
       std::vector<std::pair<const char*, const char*>>{{"a", "bc"}, {"b", "ac"}, {"c", "ab"}}) {
    Ptr<Node> parent = parentOfABC();
    Ptr<Node> node = childNamed(parent, removed);
    node->unlink();
    EXPECT_EQ(childNames(parent), remaining) << removed;
    EXPECT_EQ(node->parent(), nullptr);
    EXPECT_EQ(node->nextSibling(), nullptr);
    EXPECT_EQ(node->previousSibling(), nullptr);
  }
}

TEST(NodeTest, UnlinkDestroysANodeNothingElseHolds) {
  bool destroyed = false;
  Ptr<Node> parent = new Node;
  Node* child = new TrackedNode("child", &destroyed);
  child->linkTo(parent);
  EXPECT_FALSE(destroyed);
  child->unlink();
  EXPECT_TRUE(destroyed);
}

TEST(NodeTest, DestroyingAParentFreesItsChildrenUnlessHeldElsewhere) {
  bool heldDestroyed = false, freeDestroyed = false;
  Ptr<Node> held = new TrackedNode("held", &heldDestroyed);
  {
    Ptr<Node> parent = new Node;
    held->linkTo(parent);
    (new TrackedNode("free", &freeDestroyed))->linkTo(parent);
  }
  EXPECT_TRUE(freeDestroyed);
  EXPECT_FALSE(heldDestroyed);
  EXPECT_EQ(held->parent(), nullptr);
  EXPECT_EQ(held->nextSibling(), nullptr);
  EXPECT_EQ(held->previousSibling(), nullptr);
}

// A link that would make a cycle is ignored: the tree stays as it was and nothing leaks or dies.
TEST(NodeTest, LinksThatWouldMakeACycleAreIgnored) {
  Ptr<Node> root = parentOfABC();
  Node* b = childNamed(root, "b");
  Node* grandchild = makeNode("g");
  grandchild->linkTo(b);

  root->linkTo(root);
  root->linkTo(b);
  root->linkTo(grandchild);
  b->linkTo(b);
  b->linkTo(grandchild);
  b->linkTo(nullptr);

  EXPECT_EQ(root->parent(), nullptr);
  EXPECT_EQ(childNames(root), "abc");
  EXPECT_EQ(childNames(b), "g");
}

TEST(NodeTest, CopyIsDeepAndKeepsOrderFlagsAndName) {
  Ptr<Node> source = parentOfABC();
  makeNode("b2")->linkTo(childNamed(source, "b"));
  makeNode("b1")->linkTo(childNamed(source, "b"));
  source->setEnabled(false);
  math::float3x4 transform(2.0f);
  transform.setColumn(3, math::float3(1, 2, 3));
  source->setTransform(transform);
  Ptr<Node> outer = new Node;
  source->linkTo(outer);

  Ptr<Node> copy = source->clone();
  EXPECT_EQ(copy->referenceCount(), 1);
  EXPECT_EQ(copy->parent(), nullptr);
  EXPECT_EQ(copy->nextSibling(), nullptr);
  EXPECT_EQ(copy->name(), "p");
  EXPECT_FALSE(copy->enabled());
  EXPECT_EQ(copy->transform().translation(), math::float3(1, 2, 3));
  EXPECT_EQ(childNames(copy), "abc");
  Node* copiedB = childNamed(copy, "b");
  EXPECT_NE(copiedB, childNamed(source, "b"));
  EXPECT_EQ(childNames(copiedB), "b1b2");
  EXPECT_EQ(childNames(source), "abc");
}

TEST(NodeTest, CopySkipsChildrenThatCannotCopyThemselves) {
  Ptr<Node> source = parentOfABC();
  (new PlainVisual)->linkTo(childNamed(source, "b"));
  Ptr<Node> copy = source->clone();
  EXPECT_EQ(childNames(copy), "abc");
  EXPECT_EQ(childNamed(copy, "b")->firstChild(), nullptr);
}

TEST(NodeTest, ClassIdAndEnabledFlagAreIndependent) {
  Ptr<PlainVisual> visual = new PlainVisual;
  EXPECT_EQ(visual->classId(), Node::CLASSID_VISUAL);
  EXPECT_TRUE(visual->enabled());
  EXPECT_FLOAT_EQ(visual->boundRadius(), 1e10f);
  EXPECT_EQ(visual->boundMin(), math::float3(-1e10f, -1e10f, -1e10f));
  visual->setClassId(Node::CLASSID_PARTICLESYSTEM);
  EXPECT_TRUE(visual->enabled());
  visual->setEnabled(false);
  EXPECT_EQ(visual->classId(), Node::CLASSID_PARTICLESYSTEM);
  EXPECT_FALSE(visual->enabled());
  visual->setEnabled(true);
  EXPECT_TRUE(visual->enabled());
  EXPECT_EQ(visual->classId(), Node::CLASSID_PARTICLESYSTEM);
}

TEST(NodeTest, HierarchyIndentsByAncestorsUpToTheWholeTreesRoot) {
  Ptr<Node> root = makeNode("root");
  Node* child = makeNode("child");
  child->linkTo(root);
  Node* sub = makeNode("sub");
  sub->linkTo(child);
  makeNode("leaf2")->linkTo(sub);
  makeNode("leaf1")->linkTo(sub);
  makeNode("sub2")->linkTo(child);
  makeNode("sibling")->linkTo(root);

  EXPECT_STREQ(sub->hierarchyText().c_str(),
               "---------------------------------------------------------\n"
               "        sub\n"
               "            leaf1\n"
               "            leaf2\n");
  EXPECT_STREQ(child->hierarchyText().c_str(),
               "---------------------------------------------------------\n"
               "    child\n"
               "        sub2\n"
               "        sub\n"
               "            leaf1\n"
               "            leaf2\n");
}

TEST(NodeTest, HierarchyOfAVeryDeepTreeIsComplete) {
  const int depth = 100;
  Ptr<Node> root = makeNode("n");
  Node* deepest = root;
  for (int i = 0; i < depth; ++i) {
    Node* next = makeNode("n");
    next->linkTo(deepest);
    deepest = next;
  }
  EXPECT_EQ(deepest->hierarchyText(),
            lang::String("---------------------------------------------------------\n") +
                std::string(4 * depth, ' ').c_str() + "n\n");
  deepest->printHierarchy();
}

TEST(CameraTest, ViewTransformIsTheInverseOfThePlacement) {
  hgr::Camera camera;
  EXPECT_FLOAT_EQ(camera.front(), 1.0f);
  // Looking along world -x from (5, 0, 0), up y.
  math::float3x4 world;
  world.setColumn(0, math::float3(0, 0, 1));
  world.setColumn(1, math::float3(0, 1, 0));
  world.setColumn(2, math::float3(-1, 0, 0));
  world.setColumn(3, math::float3(5, 0, 0));
  camera.setWorldTransform(world);
  math::float3 p;
  camera.viewTransform().transform(math::float3(0, 2, 1), &p);
  EXPECT_FLOAT_EQ(p.x, 1.0f);
  EXPECT_FLOAT_EQ(p.y, 2.0f);
  EXPECT_FLOAT_EQ(p.z, 5.0f);
}

}  // namespace
