/*
 * Turns the pricing and the start of a paper's translation into requests that both name the
 * language.
 */
#include "data/api/translations_api.h"

#include "data/api/endpoint_support.h"
#include "models/paper_summaries.h"

namespace quorvel {

using endpoint::apiPath;
using endpoint::Fields;

QCoro::Task<PaperTranslationQuote> TranslationsApi::quote(qint64 paperId, QString language) {
  co_return co_await endpoint::getValue<PaperTranslationQuote>(
      _client, apiPath("/papers/", paperId, "/translations/quote"), Fields().set("language", language));
}

QCoro::Task<> TranslationsApi::start(qint64 paperId, QString language) {
  // Passes finished JSON, hence json() here, while quote hands over its Fields as they are.
  co_await endpoint::sendOnly(_client, QStringLiteral("POST"), apiPath("/papers/", paperId, "/translations"),
                              Fields().set("language", language).json());
}

}  // namespace quorvel
