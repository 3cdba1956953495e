// A view that asks its locator for the facade.
namespace quorvel {

template <class Services>
auto& probeFacade(Services& services) {
  return services.api();
}

}  // namespace quorvel
