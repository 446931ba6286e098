// For tests and the demo server only: an RSA key pair and a self-signed certificate made on the
// spot (nothing is committed), and decryption with the private key.
#pragma once

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <memory>
#include <string>
#include <vector>

namespace pelko_test {

// Both members hold PEM text, and both stay empty when key generation fails.
struct KeyPair {
  std::string certPem;
  std::string keyPem;
};

// Generates an RSA key of the given size, puts its public half into a certificate signed with the
// same key, and writes both to PEM through memory BIOs. Every OpenSSL object it creates is freed
// before it returns.
inline KeyPair MakeKeyPair(int bits = 1024) {
  KeyPair out;
  EVP_PKEY* key = EVP_RSA_gen(static_cast<unsigned>(bits));
  if (!key) return out;
  X509* cert = X509_new();
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  X509_gmtime_adj(X509_getm_notBefore(cert), 0);
  // The certificate is valid from now for 3600 seconds.
  X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("passport test"), -1, -1, 0);
  // The issuer is set to the subject name, so the certificate is self-signed.
  X509_set_issuer_name(cert, name);
  X509_sign(cert, key, EVP_sha256());
  BIO* b = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(b, cert);
  char* data = nullptr;
  long n = BIO_get_mem_data(b, &data);
  out.certPem.assign(data, static_cast<size_t>(n));
  BIO_free(b);
  b = BIO_new(BIO_s_mem());
  PEM_write_bio_PrivateKey(b, key, nullptr, nullptr, 0, nullptr, nullptr);
  n = BIO_get_mem_data(b, &data);
  out.keyPem.assign(data, static_cast<size_t>(n));
  BIO_free(b);
  X509_free(cert);
  EVP_PKEY_free(key);
  return out;
}

// The plain bytes of a Base64 RSA block, or "" when it does not decrypt.
inline std::string Decrypt(const std::string& keyPem, const std::string& base64) {
  // Base64 never decodes to more bytes than its text has characters, so this buffer is always
  // large enough.
  std::vector<unsigned char> cipher(base64.size());
  int n = EVP_DecodeBlock(cipher.data(), reinterpret_cast<const unsigned char*>(base64.data()), static_cast<int>(base64.size()));
  if (n <= 0) return {};
  size_t pad = 0;
  // EVP_DecodeBlock also counts the zero bytes that '=' padding stands for, so one byte is dropped
  // per trailing '='. For example, "YWI=" decodes to 3 bytes and is trimmed to 2.
  for (size_t i = base64.size(); i > 0 && base64[i - 1] == '='; --i) ++pad;
  cipher.resize(static_cast<size_t>(n) - pad);
  BIO* b = BIO_new_mem_buf(keyPem.data(), static_cast<int>(keyPem.size()));
  EVP_PKEY* key = PEM_read_bio_PrivateKey(b, nullptr, nullptr, nullptr);
  BIO_free(b);
  if (!key) return {};
  std::string out;
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
  size_t size = 0;
  // Uses the same PKCS #1 v1.5 padding as PelkoRsaEncrypt. The first decrypt call only sizes the
  // output; the second fills it and lowers size to the real plaintext length.
  if (ctx && EVP_PKEY_decrypt_init(ctx) == 1 && EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) == 1 &&
      EVP_PKEY_decrypt(ctx, nullptr, &size, cipher.data(), cipher.size()) == 1) {
    out.resize(size);
    if (EVP_PKEY_decrypt(ctx, reinterpret_cast<unsigned char*>(out.data()), &size, cipher.data(), cipher.size()) == 1)
      out.resize(size);
    else
      out.clear();
  }
  EVP_PKEY_CTX_free(ctx);
  EVP_PKEY_free(key);
  return out;
}

}  // namespace pelko_test
