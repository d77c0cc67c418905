/*
 * Defines the virtual destructor that lets implementations be destroyed through the interface.
 */
#include "base/CipherSecretSource.h"

namespace YEX {

CipherSecretSource::~CipherSecretSource() = default;

} // namespace YEX
