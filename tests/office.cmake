# The office benchmark in small: a few workstations, a few hundred messages, three cuts of every
# link; it checks that nothing is lost or stored twice and that every recipient sees its messages.
add_test(NAME bench_office_small
    COMMAND bench_office --clear --workstations 4 --messages 300 --cuts 3 --deadline 240)
set_tests_properties(bench_office_small PROPERTIES TIMEOUT 300
    FIXTURES_REQUIRED firebird RESOURCE_LOCK firebird)
