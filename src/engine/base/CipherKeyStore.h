// The secret of the credential cipher: a passphrase of 20 upper-case ASCII
// letters and a salt of 17 printable ASCII characters (no blank), made at
// random for each user, never shipped in the program. Its text form is the
// passphrase followed by the salt (37 characters).
//
// It is kept by the application's secret source (the desktop's keyring)
// when one is given and answers; otherwise in the key file
// "credentials.key" in the status folder, readable by the owner alone
// (mode 0600, the folder 0700). A key file only obfuscates what it
// enciphers: anyone who can read the user's files can read the key.
#pragma once

#include <memory>
#include <string>

namespace YEX {

class CipherSecretSource;

struct CipherKeyMaterial {
    enum Origin {
        FROM_SOURCE,   // the application's secret source keeps it
        FROM_KEY_FILE, // the key file in the status folder keeps it
    };

    std::string passphrase;
    std::string salt;
    Origin origin = FROM_KEY_FILE;

    // The 37-character text form.
    std::string text() const { return passphrase + salt; }
    // False (and nothing changed) for a text that is not of the form.
    bool parse(const std::string& text);
    // A new random passphrase and salt.
    static CipherKeyMaterial generate();
};

class CipherKeyStore {
public:
    static const std::string KEY_FILE_NAME; // "credentials.key"

    // The secret for the source and the status folder:
    // - the source's, when it keeps one of the right form;
    // - when the source answers that it keeps none: the key file's secret
    //   (a run without the source made it; what it enciphered stays
    //   readable) or a new one, handed to the source, and the key file is
    //   removed once the source keeps its secret;
    // - when there is no source, it does not answer or it cannot keep the
    //   secret: the key file's, made with a new secret when missing or
    //   damaged.
    // Throws Poco::IllegalStateException when the key file is needed and
    // the folder is not set, and the Poco file exceptions of the key file.
    static CipherKeyMaterial obtain(const std::shared_ptr<CipherSecretSource>& source, const std::string& folder);

    // The key file of the folder.
    static std::string keyFilePath(const std::string& folder);
};

} // namespace YEX
