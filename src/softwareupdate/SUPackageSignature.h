// The signature check of an update package: an RSA signature (PKCS #1
// v1.5) over the SHA-1 digest of the whole file, given as Base64 text, with
// a public key in PEM text. Shared by the checker and the root helper that
// installs the package, so it uses neither the toolkit nor the engine's
// network layer.
#pragma once

#include <string>

namespace SUPackageSignature {

// True when the signature verifies the file with the key. An unreadable key,
// a signature that is not Base64 or a file that cannot be read throws
// Poco's exception. sha1Hex, when given, receives the file's SHA-1 digest
// in lower-case hexadecimal.
bool verify(const std::string& publicKeyPem, const std::string& signatureBase64, const std::string& path,
            std::string* sha1Hex = nullptr);

} // namespace SUPackageSignature
