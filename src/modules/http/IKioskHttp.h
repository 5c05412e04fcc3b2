#pragma once
// The HTTP library (libcurl) reached through a module of its own (kiosk_http,
// a shared library beside the executable). libcurl brings some thirty
// libraries of its own (TLS, Kerberos, LDAP, SSH, ...); linked to the program,
// the loader mapped and initialised them all before its first line. The
// program loads the module on a thread of its own while it builds its window,
// and the first request finds it ready. The module depends on libcurl only.
#include "../IKioskModule.h"

#include <curl/curl.h>

// The functions of libcurl the program calls, the module's own.
struct TKioskCurlApi {
    CURLcode (*global_init)(long flags);
    CURL* (*easy_init)();
    CURLcode (*easy_setopt)(CURL* curl, CURLoption option, ...);
    CURLcode (*easy_perform)(CURL* curl);
    CURLcode (*easy_getinfo)(CURL* curl, CURLINFO info, ...);
    void (*easy_cleanup)(CURL* curl);
    const char* (*easy_strerror)(CURLcode code);
    curl_slist* (*slist_append)(curl_slist* list, const char* line);
    void (*slist_free_all)(curl_slist* list);
    curl_mime* (*mime_init)(CURL* curl);
    curl_mimepart* (*mime_addpart)(curl_mime* mime);
    CURLcode (*mime_name)(curl_mimepart* part, const char* name);
    CURLcode (*mime_data)(curl_mimepart* part, const char* data, size_t size);
    CURLcode (*mime_filedata)(curl_mimepart* part, const char* filename);
    CURLcode (*mime_filename)(curl_mimepart* part, const char* filename);
    CURLcode (*mime_type)(curl_mimepart* part, const char* mimetype);
    void (*mime_free)(curl_mime* mime);
};

// The module's entry: libcurl's functions, valid for the process's life.
#define KIOSK_HTTP_ENTRY "KioskHttpCurlApi"
extern "C" {
using TKioskHttpEntry = const TKioskCurlApi* (*)();
}
