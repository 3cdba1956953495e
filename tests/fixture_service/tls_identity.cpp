// Certificates made at test time, so no key or certificate is ever kept in the
// repository: a root that only this test run trusts and a server certificate
// for the loopback address signed by it.

#include "fixture_service.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>

namespace quorvel::test {

namespace {

// makeTlsIdentity builds a self-signed P-256 root, then a server certificate signed with the
// root's key, and returns the root, the server certificate and the server key as PEM text. The
// root's private key is not returned and is freed when the function ends. OpenSSL objects sit in
// unique_ptrs with these deleters, so a throw from check frees what was made so far.
struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertificateFree {
  void operator()(X509* certificate) const { X509_free(certificate); }
};
struct BioFree {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Certificate = std::unique_ptr<X509, CertificateFree>;

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("Making the test certificates failed: ") + what);
}

Key makeKey() {
  Key key(EVP_EC_gen("P-256"));
  check(key != nullptr, "key");
  return key;
}

// The context lets a value draw on the certificates: "hash" is computed from the subject's public
// key, "keyid:always" is copied from the issuer's key identifier. Both must be in place before the
// call.
void addExtension(X509* certificate, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  check(extension != nullptr, "extension");
  // Adds a copy at the end (-1), so the extension made here still has to be freed.
  X509_add_ext(certificate, extension, -1);
  X509_EXTENSION_free(extension);
}

// Leaves the issuer name, the extensions and the signature to the caller, with signing last.
Certificate makeCertificate(EVP_PKEY* key, const char* commonName, long serial) {
  Certificate certificate(X509_new());
  check(certificate != nullptr, "certificate");
  // Versions count from zero: 2 means X.509 v3, which extensions need.
  X509_set_version(certificate.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), serial);
  // Valid from an hour ago, which tolerates a slightly slow clock, until 172800 seconds (two days)
  // from now.
  X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 2 * 24 * 3600);
  X509_set_pubkey(certificate.get(), key);
  X509_NAME* name = X509_get_subject_name(certificate.get());
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Quorvel tests"),
                             -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1,
                             -1, 0);
  return certificate;
}

std::string pem(X509* certificate) {
  std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
  check(PEM_write_bio_X509(bio.get(), certificate) == 1, "certificate text");
  char* data = nullptr;
  // The data still belongs to the BIO, so it is copied out before the BIO goes.
  const long length = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(length));
}

std::string pem(EVP_PKEY* key) {
  std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
  // No cipher is given, so the key text is unencrypted.
  check(PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1, "key text");
  char* data = nullptr;
  const long length = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(length));
}

}  // namespace

TlsIdentity makeTlsIdentity(const std::string& ipAddress) {
  Key rootKey = makeKey();
  Certificate root = makeCertificate(rootKey.get(), "Quorvel test root", 1);
  X509_set_issuer_name(root.get(), X509_get_subject_name(root.get()));
  addExtension(root.get(), root.get(), NID_basic_constraints, "critical,CA:TRUE");
  addExtension(root.get(), root.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
  // The server's authority key identifier is taken from this one.
  addExtension(root.get(), root.get(), NID_subject_key_identifier, "hash");
  // The signature covers all fields set above; a later change would invalidate it.
  check(X509_sign(root.get(), rootKey.get(), EVP_sha256()) > 0, "root signature");

  Key serverKey = makeKey();
  Certificate server = makeCertificate(serverKey.get(), ipAddress.c_str(), 2);
  X509_set_issuer_name(server.get(), X509_get_subject_name(root.get()));
  addExtension(server.get(), root.get(), NID_basic_constraints, "critical,CA:FALSE");
  addExtension(server.get(), root.get(), NID_key_usage, "critical,digitalSignature,keyEncipherment");
  addExtension(server.get(), root.get(), NID_ext_key_usage, "serverAuth");
  addExtension(server.get(), root.get(), NID_subject_alt_name, ("IP:" + ipAddress).c_str());
  addExtension(server.get(), root.get(), NID_authority_key_identifier, "keyid:always");
  check(X509_sign(server.get(), rootKey.get(), EVP_sha256()) > 0, "server signature");

  return TlsIdentity{pem(root.get()), pem(server.get()), pem(serverKey.get())};
}

}  // namespace quorvel::test
