@echo off
echo notes installed>> "%~1\doc\installed.log"
