/*
 * Hands callers one shared, read-only set of texts that lasts until exit.
 */
#include "ui/WindowTexts.h"

const WindowTexts& Texts() {
  static const WindowTexts texts;
  return texts;
}
