/*
 * Declares the price request and the start request for a paper's translation, both sent through
 * one ApiClient held by reference, which must outlive this object.
 */
#pragma once

// Pricing and starting the translation of a paper.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>

#include "models/json.h"

namespace quorvel {

class ApiClient;
class PaperTranslationQuote;

class TranslationsApi {
 public:
  explicit TranslationsApi(ApiClient& client) : _client(client) {}

  QCoro::Task<PaperTranslationQuote> quote(qint64 paperId, QString language);
  QCoro::Task<> start(qint64 paperId, QString language);

 private:
  ApiClient& _client;
};

}  // namespace quorvel
