#pragma once

// The desktop program's one account data module (global AuthDataModule), created by its
// program block before any window; its dialogs and the tray window use it on the main thread.

namespace oauth {

class TAuthDataModule;

// Null until the program block sets it.
TAuthDataModule *AuthDataModule();
void SetAuthDataModule(TAuthDataModule *module);

} // namespace oauth
