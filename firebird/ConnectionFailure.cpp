/*
 * Compares the error's code with a fixed list of login, network, lost-connection and
 * service-availability codes; a code outside the list gives false.
 */
#include "firebird/ConnectionFailure.h"

#include <ibase.h>

bool isConnectionFailure(const EIBInterBaseError& error) {
    for (const long code : {isc_login, isc_network_error, isc_net_connect_err,
                            isc_net_connect_listen_err, isc_net_read_err, isc_net_write_err,
                            isc_conn_lost, isc_unavailable, isc_svcnotdef, isc_att_shutdown})
        if (error.code() == code)
            return true;
    return false;
}
