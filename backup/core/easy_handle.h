// The one libcurl easy handle of the HTTP client, with the settings every request shares:
// http and https only, redirects followed up to 10, the path sent as given, proxies from the
// environment but never for this machine's own addresses, large reads.
#pragma once

#include <curl/curl.h>

namespace ombrix {

// A new handle so set; libcurl is initialised on the first call.
CURL* NewEasyHandle();

} // namespace ombrix
