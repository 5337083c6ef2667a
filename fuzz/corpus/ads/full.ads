{
strDefTitle =Test ECM, one message;
iBaud =8192;
btNumDumpRequests =2;
rgbtCommand =F4 56 08 00 00 00 00 00;
iTotalBytesInCommand =4;
bChecksumCommand =1;
iNumBytesInPayload =0;
iNumBytesBeforePayload =3;
bMonitor =0;
rgbtCommand =F4 57 01 00 B4 00 00 00;
iTotalBytesInCommand =5;
bChecksumCommand =0;
iNumBytesInPayload =20;
iNumBytesBeforePayload =3;
bMonitor =1;
}
{
strItemName =Coolant Temp;
strUnits =°C;
btByteNumber =6;
dwItemSizeBits =8;
dFactor =0.75;
dOffset =-40;
}
{
strItemName =Engine Speed;
strUnits =rpm;
btByteNumber =11;
dwItemSizeBits =16;
dFactor =0.25;
dOffset =0;
}
{
strItemName =Battery;
strUnits =V;
btByteNumber =8;
dwItemSizeBits =8;
dFactor =0.1;
dOffset =0;
}
{
strItemName =Closed Loop;
btByteNumber =4;
dwItemSizeBits =1;
btBitNumber =1;
dFactor =1;
dOffset =0;
}
{
strItemName =12 Crank Sensor/System Check;
btByteNumber =2;
dwItemSizeBits =1;
btBitNumber =7;
}
{
strItemName =Intake Air Temp;
strUnits =°C;
btByteNumber =7;
dwItemSizeBits =8;
dFactor =1;
dOffset =0;
strLookupTable =MatTable;
}
{
strItemName =Far Away;
btByteNumber =40;
dwItemSizeBits =8;
}
{
strItemName =Odd Width;
btByteNumber =3;
dwItemSizeBits =12;
}
{
strTableName =MatTable;
dInput =0 64 128 255;
dOutput =150 100 40 -40;
}
{
iScreenColumns =3;
}
