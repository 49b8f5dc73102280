#include "platform/SysUtils.h"

AnsiString ExceptionBoxText(const AnsiString& message) {
  // Bytes compare unsigned: a message ending in a two-byte character (trail
  // bytes lie above '.') gets its full stop too.
  if (message.empty() || static_cast<unsigned char>(message.back()) <= '.') return message;
  return message + ".";
}
