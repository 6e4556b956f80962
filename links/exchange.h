// The two exchanges with the file-sharing service, run by a front end's Get
// and Enter actions, and the session values they keep between the two.
#pragma once

#include <string>

#include "links/address.h"
#include "text/text.h"

namespace tovrel {

// "http://" and the service's host (with an optional ":port"); no trailing
// slash. The host is the one the program was built for unless setServiceHost
// gave another.
Text serviceBaseAddress();

// Makes the exchanges use hostAndPort ("host" or "host:port") from now on;
// the empty text restores the built-in host. False, changing nothing, when the
// text is not a host name or address with an optional port from 1 to 65535.
bool setServiceHost(TextView hostAndPort);

// Fetches the share page named in the page-address box, keeps its file
// identifier and key, and shows the captcha image in the browser pane. Every
// failure leaves the two values empty; the image address is built regardless.
void fetchSharePage();

// Posts the captcha typed in the captcha box with the kept file identifier to
// the guest login form, and shows the download address the answer carries
// (empty when there is none, or when downloadAddress refuses it). The link is
// cut from the answer as it came, so that its own bytes survive: code page 936
// on a page in code page 936, UTF-8 on a page that declares UTF-8.
void submitCaptcha();

// The address to hand on for what the download-address box holds: the
// fetchable form of the address the last Enter showed while the box still
// shows it, else the box's code page 936 bytes through uriEncoded (text a
// person typed or edited).
std::string fetchableAddress(TextView boxText);

// --- session values and the exit step ---------------------------------------

// The file identifier and key cut from the last share page. Written only by
// fetchSharePage; empty until the first Get.
extern std::string currentFileId;
extern std::string currentKey;
// The address the last Enter showed, in both forms. Written only by
// submitCaptcha.
extern DownloadAddress currentDownloadAddress;

// Registers releaseSessionValues to run once when the process exits normally.
// A front end registers it first, before anything else is set up.
void registerExitStep();
// Releases the session values; runs at most once per process.
void releaseSessionValues();
// How many times the exit step has run (0 or 1).
int exitStepRuns();

}  // namespace tovrel
