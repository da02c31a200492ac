/*
 * Maintains a scene tree through parent, first-child and two-way sibling links. linkTo() and
 * unlink() are the places that rewrite those links, and both keep all four consistent. Text output
 * walks the tree in depth-first order without recursion.
 */
#include <hgr/Node.h>

#include <lang/Debug.h>

namespace hgr {

Node::Node()
    : m_transform(1.0f),
      m_flags(FLAG_ENABLED | CLASSID_NODE),
      m_parent(nullptr),
      m_previousSibling(nullptr) {}

Node::Node(const Node& other)
    : lang::Object(),
      m_transform(other.m_transform),
      m_flags(other.m_flags),
      m_parent(nullptr),
      m_previousSibling(nullptr),
      m_name(other.m_name) {
  // Each copy goes in front of the ones before it, so walking back from the last child keeps the order.
  for (const Node* child = other.lastChild(); child; child = child->m_previousSibling) {
    lang::Ptr<Node> copy = child->clone();
    if (copy) copy->linkTo(this);
  }
}

Node::~Node() {
  unlink();
  while (m_firstChild) m_firstChild->unlink();
}

Node* Node::clone() const {
  return new Node(*this);
}

void Node::printHierarchy() const {
  lang::Debug::printf("%s", hierarchyText().c_str());
}

void Node::linkTo(Node* parent) {
  // Linking a node under itself or a descendant would close a loop; a null parent leaves the node
  // where it is instead of detaching it.
  if (!parent || isSelfOrAncestorOf(parent)) return;
  // Holds the node between leaving the old parent and entering the new one.
  lang::Ptr<Node> self(this);
  unlink();
  m_nextSibling = parent->m_firstChild;
  if (m_nextSibling) m_nextSibling->m_previousSibling = this;
  m_parent = parent;
  // New children go in front, so linking A and then B gives the order B, A.
  parent->m_firstChild = this;
}

void Node::unlink() {
  if (!m_parent) return;
  lang::Ptr<Node> self(this);
  if (m_parent->m_firstChild == this) {
    m_parent->m_firstChild = m_nextSibling;
  } else {
    m_previousSibling->m_nextSibling = m_nextSibling;
  }
  // Must come before this node's own sibling links are cleared below.
  if (m_nextSibling) m_nextSibling->m_previousSibling = m_previousSibling;
  m_parent = nullptr;
  m_nextSibling = nullptr;
  m_previousSibling = nullptr;
}

void Node::setEnabled(bool enabled) {
  m_flags = enabled ? (m_flags | FLAG_ENABLED) : (m_flags & ~FLAG_ENABLED);
}

void Node::setClassId(NodeClassId id) {
  // An id with bits outside CLASSID_MASK would change other flags, such as FLAG_ENABLED.
  m_flags = static_cast<uint16_t>((m_flags & ~CLASSID_MASK) | id);
}

lang::String Node::hierarchyText() const {
  lang::String text("---------------------------------------------------------\n");
  int level = depth();
  for (const Node* node = this; node; node = node->nextInSubtree(this, &level)) {
    // Built to any depth: a fixed indentation buffer would overflow on deep trees.
    for (int i = 0; i < level; ++i) text += "    ";
    text += node->m_name;
    text += '\n';
  }
  return text;
}

bool Node::isSelfOrAncestorOf(const Node* node) const {
  for (; node; node = node->m_parent) {
    if (node == this) return true;
  }
  return false;
}

int Node::depth() const {
  int ancestors = 0;
  for (const Node* node = m_parent; node; node = node->m_parent) ++ancestors;
  return ancestors;
}

Node* Node::lastChild() const {
  Node* child = m_firstChild;
  while (child && child->m_nextSibling) child = child->m_nextSibling;
  return child;
}

const Node* Node::nextInSubtree(const Node* root, int* depth) const {
  if (m_firstChild) {
    ++*depth;
    return m_firstChild;
  }
  // Climbs from a leaf until some ancestor has a next sibling, lowering the depth at each step. If
  // R holds A and B, and A holds A1, the walk from A1 at level 2 climbs to A at level 1 and
  // returns B. Stopping at root keeps root's own siblings out.
  for (const Node* node = this; node != root; node = node->m_parent, --*depth) {
    if (node->m_nextSibling) return node->m_nextSibling;
  }
  return nullptr;
}

}  // namespace hgr
