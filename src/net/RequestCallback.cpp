/*
 * The default answers ignore the record, so a callback overrides only those it needs.
 */
#include "net/RequestCallback.h"

#include "platform/core/value.h"

void RequestCallback::requestSucces(RequestInfo info) { (void)info; }
void RequestCallback::requestWrong(RequestInfo info) { (void)info; }
