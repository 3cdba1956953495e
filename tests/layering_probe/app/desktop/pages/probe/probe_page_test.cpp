// A test, which makes the service stack itself.
namespace quorvel {

class QuorvelApi;

void makeProbeStack(QuorvelApi& api);

}  // namespace quorvel
