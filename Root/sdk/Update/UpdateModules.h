#pragma once
// The other three update modules as the update coordination registers with them: the second
// hot-update form, the zip resources and the file sets. Each exists once per process, keeps its
// listeners and fans every report out to them (UpdateListeners).
#include "Root/sdk/Update/GameDownloadSDK.h"
#include "Root/sdk/Update/GamePatchSDK2.h"
#include "Root/sdk/Update/GameZipSDK.h"
