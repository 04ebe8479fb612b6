// tqtango: the Tango device server, one TQDCPowerOutput device per output of a logical name.
//   tqtango INSTANCE [-file=DATABASE] [-ORBendPoint giop:tcp:HOST:PORT] [-v4]
#include <tango.h>

#include <iostream>

int main(int argc, char* argv[]) {
    try {
        Tango::Util* util = Tango::Util::init(argc, argv);
        // Every device of a logical name shares one control, and the component runs on one
        // thread at a time: Tango serialises every request and poll of the whole process.
        util->set_serial_model(Tango::BY_PROCESS);
        util->server_init();
        std::cout << "Ready to accept request" << std::endl;
        util->server_run();
    } catch (const std::bad_alloc&) {
        std::cerr << "tqtango: out of memory" << std::endl;
        return 1;
    } catch (const CORBA::Exception& error) {
        Tango::Except::print_exception(error);
        return 1;
    }
    Tango::Util::instance()->server_cleanup();
    return 0;
}
