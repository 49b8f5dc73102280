// The program: one window that loads the vote and plays it back.
#include <new>

#include "Forms.h"
#include "SysUtils.h"
#include "Unit1.h"

int main() {
  TApplication application;
  try {
    Application->Initialize();
    Application->SetTitle("\x93\x8A\x95[\x8C\x8B\x89\xCA");  // 投票結果
    Application->CreateForm(Form1);
    Application->Run();
  } catch (const Exception& exception) {
    Application->ShowException(exception);
  } catch (const std::bad_alloc&) {
    Application->ShowException(EOutOfResources("Out of memory"));
  } catch (...) {
    Application->ShowException(Exception(""));
  }
  return 0;
}
