/*
 * Builds the folder tree by recursion: a node reads its fields from its JSON, constructs its
 * children the same way, and keeps the JSON so that version() can be read on demand.
 */
#include "models/folder_node.h"

#include "models/value_reading.h"
#include "models/wire/folders_wire.h"

namespace quorvel {

// Shares the JSON constructor, so a default node is also called "Untitled folder".
FolderNode::FolderNode() : FolderNode(nullptr) {}

FolderNode::FolderNode(JsonPtr raw) : _raw(objectOrEmpty(std::move(raw))) {
  const FolderNodeWire node(_raw);
  _id = node.id().value_or(0);
  _projectId = textOr(node.projectId());
  _name = textOr(node.name(), QStringLiteral("Untitled folder"));
  _paperCount = node.paperCount().value_or(0);
  for (const auto& child : listOr(node.children())) _children.append(FolderNode(child.shared()));
}

FolderNode FolderNode::fromJson(JsonPtr json) { return FolderNode(std::move(json)); }

qint64 FolderNode::version() const { return FolderNodeWire(_raw).version().value_or(1); }

}  // namespace quorvel
