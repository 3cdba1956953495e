#pragma once

// The prompts of the writing page's file operations: the name clash of an
// upload (replace the file, keep both, or skip it). The delete confirmation's
// wording is deleteFilesCopy (features/writing/writing_tree.h).

#include <QWidget>

#include <QCoroTask>

#include "features/writing/writing_files.h"

namespace quorvel {

class ModalRoute;

// "A file called a.tex is already in chapters. Replace it, or keep both …".
QString clashBody(const UploadClash& clash);
QWidget* buildClashDialog(ModalRoute& route, const UploadClash& clash);
// `cancel` when the dialog closes without a choice.
QCoro::Task<ClashChoice> askClash(QWidget* context, UploadClash clash);

}  // namespace quorvel

Q_DECLARE_METATYPE(quorvel::ClashChoice)
