{
strDefTitle =Two monitored messages;
iBaud =4800;
btNumDumpRequests =3;
rgbtCommand =0xF4,0x57,0x01,0x00;
bChecksumCommand =1;
iNumBytesInPayload =12;
bMonitor =1;
rgbtCommand =F4570101B3;
iNumBytesInPayload =8;
iNumBytesBeforePayload =4;
bMonitor =1;
}
{ strName =Signed Word; btByteNumber =3; dwItemSizeBits =16; bSigned =1; dFactor =-0.5; dOffset =+3; strUnits =deg; }
{ strName =14 Coolant High; btByteNumber =1; dwItemSizeBits =1; btBitNumber =6; }
{ strName =Table Item; btByteNumber =2; strLookupTable =0; }
{ strTableName =T; rgdInput =0,100; rgdOutput =5,-5; }
