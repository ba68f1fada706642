/*
 * Keeps a count of focus requests and announces each new count.
 */
#include "app/sales_search_focus_request.h"

namespace korvel {

void SalesSearchFocusRequest::request()
{
    ++_value;
    Q_EMIT changed(_value);
}

} // namespace korvel
