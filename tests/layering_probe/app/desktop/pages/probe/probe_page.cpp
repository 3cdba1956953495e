// A view that takes the facade as a parameter.
namespace quorvel {

class QuorvelApi;

void showProbe(QuorvelApi& api);

}  // namespace quorvel
