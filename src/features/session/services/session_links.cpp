#include "features/session/services/session_links.h"

SessionLinks &SessionLinks::instance()
{
    static SessionLinks links;
    return links;
}
