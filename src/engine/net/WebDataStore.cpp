#include "net/WebDataStore.h"

namespace YEX {

WebDataStore::~WebDataStore() = default;

} // namespace YEX
