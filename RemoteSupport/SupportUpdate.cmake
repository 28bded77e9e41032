# The support request bundle and the program update (libcurl over FTP, OpenSSL for the
# package signature, the toolkit's zip streams).
find_package(CURL REQUIRED)
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
corvanto_library(remotesupport DEPS corvanto_users corvanto_core CURL::libcurl OpenSSL::Crypto)
