/* TCP_Server: the factory, the script form of listen and the bindings. */
#include "core/io/tcp_server.h"

#include "core/method_bind.h"

// Adapts the script's array of hosts to the list that listen takes, and makes servers through a
// factory pointer that is null until set.
TCP_Server *(*TCP_Server::_create)() = nullptr;

Error TCP_Server::_listen(uint16_t p_port, IP_Address::AddrType p_type, const DVector<String> &p_accepted_hosts) {
	List<String> hosts;
	for (int i = 0; i < p_accepted_hosts.size(); i++)
		hosts.push_back(p_accepted_hosts[i]);
	// An empty list goes on as null, which stands for no filter. The list is a local, so an
	// implementation must copy the hosts it keeps after listen returns.
	return listen(p_port, p_type, hosts.size() ? &hosts : nullptr);
}

Ref<TCP_Server> TCP_Server::create_ref() {
	if (!_create)
		return Ref<TCP_Server>();
	return Ref<TCP_Server>(_create());
}

TCP_Server *TCP_Server::create() {
	if (!_create)
		return nullptr;
	return _create();
}

void TCP_Server::_bind_methods() {
	ObjectTypeDB::bind_method("listen", &TCP_Server::_listen, (int)IP_Address::TYPE_ANY, DVector<String>());
	ObjectTypeDB::bind_method("is_connection_available", &TCP_Server::is_connection_available);
	ObjectTypeDB::bind_method("take_connection", &TCP_Server::take_connection);
	ObjectTypeDB::bind_method("stop", &TCP_Server::stop);
}
