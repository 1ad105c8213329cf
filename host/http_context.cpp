/*
 * Keeps each thread's current page context in a thread-local pointer that HttpContextScope sets
 * and restores, and ends a response by finishing it before throwing ResponseEnd.
 */
#include "host/http_context.h"

namespace Korvane {

namespace {
thread_local HttpContext* currentContext = nullptr;
}

void HttpResponse::End()
{
    Finish();
    throw ResponseEnd();
}

HttpContext* HttpContext::Current() { return currentContext; }

HttpContextScope::HttpContextScope(HttpContext* context) : previous(currentContext) { currentContext = context; }

HttpContextScope::~HttpContextScope() { currentContext = previous; }

}  // namespace Korvane
