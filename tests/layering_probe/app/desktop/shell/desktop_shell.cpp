// The composition root, which may hand the facade on.
namespace quorvel {

class QuorvelApi;

void openProbeSession(QuorvelApi& api);

}  // namespace quorvel
